#include "gui/widgets/MiddleElidedTextEdit.h"

#include <QEvent>
#include <QHelpEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/widgets/MiddleElision.h"

namespace gui {

namespace {

// A chosen line's whole text and the form the document holds. A block whose
// text differs from that form has been edited since and is no longer fitted.
struct ElidedLine : QTextBlockUserData {
  ElidedLine(QString whole, QString shown) : whole(std::move(whole)), shown(std::move(shown)) {}
  QString whole;
  QString shown;
};

ElidedLine* elidedLineOf(const QTextBlock& block) {
  auto* line = dynamic_cast<ElidedLine*>(block.userData());
  return line != nullptr && line->shown == block.text() ? line : nullptr;
}

}  // namespace

void MiddleElidedTextEdit::elideLine(QTextBlock block) {
  if (!block.isValid()) return;
  if (elidedLineOf(block) == nullptr) block.setUserData(new ElidedLine(block.text(), block.text()));
  fitLine(block);
}

QString MiddleElidedTextEdit::wholeLine(const QTextBlock& block) const {
  const ElidedLine* line = elidedLineOf(block);
  return line != nullptr ? line->whole : block.text();
}

void MiddleElidedTextEdit::fitLine(QTextBlock block) {
  ElidedLine* line = elidedLineOf(block);
  // The document lays a line out in the viewport's width less its margin on
  // either side and room for the cursor at the line's end.
  const int width = viewport()->width() - 2 * static_cast<int>(std::ceil(document()->documentMargin())) - cursorWidth();
  const QString shown = ElideMiddle(line->whole, fontMetrics(), width);
  if (shown == line->shown) return;
  line->shown = shown;
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(shown);
}

void MiddleElidedTextEdit::fitLines() {
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (elidedLineOf(block) != nullptr) fitLine(block);
  }
}

void MiddleElidedTextEdit::resizeEvent(QResizeEvent* event) {
  // Also called for the viewport's resizing, as when a scroll bar comes or goes.
  QPlainTextEdit::resizeEvent(event);
  fitLines();
}

void MiddleElidedTextEdit::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) fitLines();
}

bool MiddleElidedTextEdit::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const QPoint position = static_cast<QHelpEvent*>(event)->pos();
    const QTextBlock block = cursorForPosition(position).block();
    const QRect lineArea = blockBoundingGeometry(block).translated(contentOffset()).toAlignedRect();
    const ElidedLine* line = elidedLineOf(block);
    if (line != nullptr && lineArea.contains(position) &&
        ShowWholeTextTip(viewport(), event, line->whole, line->shown, lineArea)) {
      return true;
    }
  }
  return QPlainTextEdit::viewportEvent(event);
}

QMimeData* MiddleElidedTextEdit::createMimeDataFromSelection() const {
  const QTextCursor selection = textCursor();
  QString text;
  for (QTextBlock block = document()->findBlock(selection.selectionStart());
       block.isValid() && block.position() <= selection.selectionEnd(); block = block.next()) {
    const int from = std::max(selection.selectionStart() - block.position(), 0);
    const int to = std::min(selection.selectionEnd() - block.position(), block.length() - 1);
    if (block.position() > selection.selectionStart()) text += '\n';
    if (const ElidedLine* line = elidedLineOf(block)) {
      const qsizetype wholeFrom = WholeTextPosition(line->whole, line->shown, from);
      text += line->whole.mid(wholeFrom, WholeTextPosition(line->whole, line->shown, to) - wholeFrom);
    } else {
      text += block.text().mid(from, to - from);
    }
  }
  auto* data = new QMimeData();
  data->setText(text);
  return data;
}

}  // namespace gui
