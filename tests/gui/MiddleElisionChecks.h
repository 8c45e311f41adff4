#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <optional>

namespace guitest {

// The tooltip `widget` shows when the pointer rests at `position` (its
// centre unless given); empty for none.
inline QString restingTip(QWidget* widget, std::optional<QPoint> position = std::nullopt) {
  QToolTip::hideText();
  const QPoint at = position.value_or(widget->rect().center());
  QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
  return event.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
}

// `shown` is `whole` with its middle replaced by "…", keeping at least
// `start` and `end`.
inline void verifyShortenedInTheMiddle(const QString& shown, const QString& whole, const QString& start,
                                       const QString& end) {
  const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
  QVERIFY2(ellipsis > 0, qPrintable(shown));
  QCOMPARE(shown.count(QChar(0x2026)), 1);
  QVERIFY2(shown.size() < whole.size(), qPrintable(shown));
  QVERIFY2(whole.startsWith(shown.left(ellipsis)), qPrintable(shown));
  QVERIFY2(whole.endsWith(shown.mid(ellipsis + 1)), qPrintable(shown));
  QVERIFY2(shown.startsWith(start), qPrintable(shown));
  QVERIFY2(shown.endsWith(end), qPrintable(shown));
}

}  // namespace guitest
