#include "gui/widgets/MiddleElision.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>

namespace gui {

QString ElideMiddle(const QString& text, const QFontMetrics& metrics, int width) {
  return metrics.elidedText(text, Qt::ElideMiddle, std::max(width, 0));
}

qsizetype WholeTextPosition(const QString& whole, const QString& shown, qsizetype shownPosition) {
  // The shown text keeps the start of the whole up to the "…" and its end after it.
  const qsizetype keptStart =
      std::mismatch(shown.begin(), shown.end(), whole.begin(), whole.end()).first - shown.begin();
  return shownPosition <= keptStart ? shownPosition : shownPosition + whole.size() - shown.size();
}

bool ShowWholeTextTip(QWidget* widget, QEvent* event, const QString& text, const QString& shown, const QRect& area) {
  if (event->type() != QEvent::ToolTip || shown == text) return false;
  QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, widget, area);
  return true;
}

namespace {

// Where a label draws its text: inside its frame, padding and margin.
QRect labelTextRect(const QLabel& label) {
  const int margin = label.margin();
  return label.contentsRect().adjusted(margin, margin, -margin, -margin);
}

}  // namespace

QString MiddleElidedLabel::shownText() const {
  return ElideMiddle(text(), fontMetrics(), labelTextRect(*this).width());
}

QSize MiddleElidedLabel::minimumSizeHint() const {
  // As narrow as a few characters: the rest of a long text is elided.
  const QSize whole = QLabel::minimumSizeHint();
  const QMargins margins = contentsMargins();
  const int narrowest =
      fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")) + margins.left() + margins.right() + 2 * margin();
  return {std::min(whole.width(), narrowest), whole.height()};
}

void MiddleElidedLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, labelTextRect(*this), QStyle::visualAlignment(layoutDirection(), alignment()),
                        palette(), isEnabled(), shownText(), foregroundRole());
}

bool MiddleElidedLabel::event(QEvent* event) {
  return ShowWholeTextTip(this, event, text(), shownText()) || QLabel::event(event);
}

QString MiddleElidedComboBox::shownText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The styles draw the entry a pixel in from each side of its field.
  return ElideMiddle(currentText(), fontMetrics(), field.width() - 2);
}

void MiddleElidedComboBox::showPopup() {
  // The widest entry, the list's frame and a scroll bar, should the list need one.
  view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() +
                          view()->verticalScrollBar()->sizeHint().width());
  QComboBox::showPopup();
}

void MiddleElidedComboBox::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  option.currentText = shownText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool MiddleElidedComboBox::event(QEvent* event) {
  return ShowWholeTextTip(this, event, currentText(), shownText()) || QComboBox::event(event);
}

}  // namespace gui
