#pragma once

#include <QMimeData>
#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>

namespace gui {

// A plain-text area in which chosen lines are shortened in the middle
// whenever they would not fit its width, and fitted again from their whole
// text whenever the width changes. Such a line shows its whole text as its
// tooltip and is copied whole; every other line shows, wraps and copies as
// usual. The document holds the lines as shown, so toPlainText() gives the
// shortened forms, and each fitting is an edit of the document: meant for
// read-only text. A chosen line edited otherwise is left as it is.
class MiddleElidedTextEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

  // Keeps the line `block`, whose present text is its whole text, within the
  // width from now on.
  void elideLine(QTextBlock block);
  // The whole text of `block`: its text unless it is shown shortened.
  QString wholeLine(const QTextBlock& block) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // The selection as plain text, with the shortened lines whole.
  QMimeData* createMimeDataFromSelection() const override;

 private:
  void fitLine(QTextBlock block);
  void fitLines();
};

}  // namespace gui
