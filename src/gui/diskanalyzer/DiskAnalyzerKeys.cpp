#include <QKeyEvent>
#include <algorithm>

#include "gui/diskanalyzer/ChangeColumn.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"

namespace gui {

using diskanalyzer::DirInfo;

bool DiskAnalyzerTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == treeWidget && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (onTreeKey(key->key(), key->modifiers() & ~Qt::KeypadModifier)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool DiskAnalyzerTab::onTreeKey(int key, Qt::KeyboardModifiers modifiers) {
  QTreeWidgetItem* item = treeWidget->currentItem();
  const bool plain = modifiers == Qt::NoModifier;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain) {
    // Unlike a double-click, no file manager window comes up.
    if (const DirInfo* dir = browsableDir(item)) navigateInto(dir);
    return true;
  }
  if ((key == Qt::Key_Backspace && plain) || (key == Qt::Key_Left && modifiers == Qt::AltModifier)) {
    onBackClicked();
    return true;
  }
  if (key == Qt::Key_Delete && plain) {
    // Held here too: the tree may be replaced while the confirmation is open.
    // Nothing for a removed directory's row, or in another machine's export.
    if (item != nullptr && item->type() != RemovedTreeItem::kType && shownExport_.empty()) {
      deleteDirectory(targetOfRow(item).get());
    }
    return true;
  }
  if ((key == Qt::Key_Menu && plain) || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
    if (item != nullptr) {
      treeWidget->scrollToItem(item);
      showTreeContextMenu(treeWidget->visualItemRect(item).center());
    }
    return true;
  }
  return false;
}

void DiskAnalyzerTab::fitFolderColumn() {
  constexpr int kColumn = DirTreeItem::kFolderColumn;
  const int before = treeWidget->columnWidth(kColumn);
  treeWidget->resizeColumnToContents(kColumn);
  const int wanted = std::min(treeWidget->columnWidth(kColumn), treeWidget->viewport()->width() / 2);
  // Never narrower: a width the user has set stays.
  treeWidget->setColumnWidth(kColumn, std::max(before, wanted));
}

}  // namespace gui
