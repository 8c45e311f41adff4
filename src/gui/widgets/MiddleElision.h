#pragma once

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

namespace gui {

// `text` as it fits `width` pixels in the font of `metrics`: whole when it
// fits, otherwise its start and end with "…" between, so that a path keeps
// its drive and its last folders.
QString ElideMiddle(const QString& text, const QFontMetrics& metrics, int width);

// Where the position `shownPosition` of `shown`, which ElideMiddle made of
// `whole`, lies in `whole`: the same up to the "…", as far from the end after
// it. So a range of the shown text that spans the "…" stands for the whole
// middle, and all of `shown` for all of `whole`.
qsizetype WholeTextPosition(const QString& whole, const QString& shown, qsizetype shownPosition);

// Shows the whole text `text` as the tooltip of `widget` when `shown` is a
// shortened form of it, and no tooltip otherwise; the tip goes once the
// pointer leaves `area` of the widget (if given). For a tooltip event; true
// when the event has been handled.
bool ShowWholeTextTip(QWidget* widget, QEvent* event, const QString& text, const QString& shown,
                      const QRect& area = {});

// A one-line label whose text is shortened in the middle to the label's
// width whenever it would not fit, with the whole text as its tooltip; the
// text itself stays whole. Its width may shrink below the text's, so a long
// path never widens the window.
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // What the label shows at its present width and font.
  QString shownText() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

// A drop-down list whose current entry is shortened in the middle to the
// box's width, with the whole entry as its tooltip, and whose list opens
// wide enough for its longest entry.
class MiddleElidedComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // The current entry as the box shows it at its present width and font.
  QString shownText() const;
  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace gui
