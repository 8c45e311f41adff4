#include <QHeaderView>
#include <QPointer>
#include <QTreeWidgetItemIterator>
#include <vector>

#include "gui/diskanalyzer/BackgroundTask.h"
#include "gui/diskanalyzer/ChangeColumn.h"

#include "gui/diskanalyzer/DirTreeItem.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"

namespace gui {

using diskanalyzer::DirInfo;

namespace {

constexpr int kFolderColumn = DirTreeItem::kFolderColumn;
constexpr int kSizeColumn = DirTreeItem::kSizeColumn;

}  // namespace

void DiskAnalyzerTab::renderTree(const DirInfo* dir) {
  treemap->setDirectory(dir);
  treeWidget->setUpdatesEnabled(false);
  treeWidget->setSortingEnabled(false);
  treeWidget->clear();

  if (dir != nullptr && DirTreeItem::referenceSize(*dir) != 0) {
    // Built apart and inserted whole: the widget then takes in one insertion, not one per row.
    QTreeWidgetItem* top = newTreeItem(dir, DirTreeItem::Kind::Top);
    addChildren(top, dir);
    // A row that joins a widget with columns gets a table for per-column data
    // reserved, 112 bytes that these rows never use. So the rows join while
    // the widget has no columns; the columns and the header's state (widths,
    // order) come back at once.
    const QByteArray headerState = treeWidget->header()->saveState();
    treeWidget->setHeaderItem(new QTreeWidgetItem());
    treeWidget->addTopLevelItem(top);
    treeWidget->setHeaderLabels(DirTreeItem::headerLabels());
    treeWidget->header()->restoreState(headerState);
    if (comparison_)
      treeWidget->headerItem()->setToolTip(DirTreeItem::kChangeColumn, changeHeaderTip(comparison_->savedAt));
    top->setExpanded(true);
    treeWidget->resizeColumnToContents(kFolderColumn);
    treeWidget->resizeColumnToContents(kSizeColumn);
    // Indicator first: enabling sorting then sorts once, by size, not by name and then by size.
    treeWidget->header()->setSortIndicator(kSizeColumn, Qt::DescendingOrder);
    treeWidget->setSortingEnabled(true);
  }
  treeWidget->setUpdatesEnabled(true);
}

void DiskAnalyzerTab::addChildren(QTreeWidgetItem* parentItem, const DirInfo* dir) {
  if (dir == nullptr) return;
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(dir->Children.size()));
  for (const auto& child : dir->Children) rows.append(newTreeItem(child.get(), DirTreeItem::Kind::Child));
  if (comparison_) {
    if (RemovedTreeItem* removed = RemovedTreeItem::newRemovedRows(comparison_->comparison, *dir)) rows.append(removed);
  }
  parentItem->addChildren(rows);
}

QTreeWidgetItem* DiskAnalyzerTab::newTreeItem(const DirInfo* dir, DirTreeItem::Kind kind) {
  auto* item = new DirTreeItem(dir, kind);
  // Directories that all went are still shown below it, under "(removed)".
  if (dir->Children.empty() && comparison_ && !comparison_->comparison.RemovedChildren(*dir).empty()) {
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  if (auto tip = unreadableTips_.find(dir); tip != unreadableTips_.end()) {
    item->setToolTip(DirTreeItem::kFolderColumn, tip->second);
  }
  return item;
}

void DiskAnalyzerTab::onRowExpanded(QTreeWidgetItem* row) {
  const DirInfo* dir = dirOfRow(row);
  if (dir != nullptr && row->childCount() == 0 && row->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator) {
    // While sorting is on, the widget would take the rows one at a time, each
    // put before the last, so that equal sizes came out in reverse. Turned on
    // again, sorting sorts every level once; those made before are in order
    // already and keep their places.
    const bool sorting = treeWidget->isSortingEnabled();
    treeWidget->setSortingEnabled(false);
    addChildren(row, dir);
    treeWidget->setSortingEnabled(sorting);
  }
  fitFolderColumn();
}

bool DiskAnalyzerTab::selectNode(const DirInfo& node) {
  QTreeWidgetItem* row = revealRow(node);
  if (row == nullptr) return false;
  treeWidget->setCurrentItem(row);
  treeWidget->scrollToItem(row);
  return true;
}

QTreeWidgetItem* DiskAnalyzerTab::revealRow(const DirInfo& node) {
  QTreeWidgetItem* row = treeWidget->topLevelItem(0);
  if (row == nullptr) return nullptr;
  // The directories from the node up to the top row's, that one left out.
  std::vector<const DirInfo*> chain;
  const DirInfo* dir = &node;
  for (; dir != nullptr && dir != currentData; dir = dir->Parent) chain.push_back(dir);
  if (dir == nullptr) return nullptr;
  for (auto below = chain.rbegin(); below != chain.rend(); ++below) {
    row->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < row->childCount() && next == nullptr; ++i) {
      if (dirOfRow(row->child(i)) == *below) next = row->child(i);
    }
    if (next == nullptr) return nullptr;
    row = next;
  }
  return row;
}

const DirInfo* DiskAnalyzerTab::browsableDir(const QTreeWidgetItem* item) {
  const DirInfo* dir = dirOfRow(item);
  return dir != nullptr && !dir->Children.empty() ? dir : nullptr;
}

void DiskAnalyzerTab::navigateInto(const DirInfo* dir) {
  navigationStack.push_back(dir);
  currentData = dir;
  showCurrentPath();
  renderTree(dir);
  backBtn->setEnabled(true);
  showCurrentStatus();
}

void DiskAnalyzerTab::onBackClicked() {
  if (navigationStack.size() < 2) return;
  navigationStack.pop_back();
  currentData = navigationStack.back();
  showCurrentPath();
  renderTree(currentData);
  if (navigationStack.size() == 1) backBtn->setEnabled(false);
  showCurrentStatus();
}

void DiskAnalyzerTab::showCurrentStatus() {
  statusLabel->setText(QString::fromStdString("Current: " + currentData->Path + " (" +
                                              diskanalyzer::FormatSize(currentData->Size) + ")"));
}

void DiskAnalyzerTab::showComparison(std::shared_ptr<const ComparedAnalysis> compared) {
  if (compared == nullptr || compared->current != rootData || comparison_ != nullptr) return;
  comparison_ = std::move(compared);
  treeWidget->comparison = &comparison_->comparison;
  treeWidget->headerItem()->setToolTip(DirTreeItem::kChangeColumn, changeHeaderTip(comparison_->savedAt));
  // The rows made so far get their "(removed)" rows; the others get them as they are made.
  const bool sorting = treeWidget->isSortingEnabled();
  treeWidget->setSortingEnabled(false);
  std::vector<QTreeWidgetItem*> rows;
  for (QTreeWidgetItemIterator it(treeWidget); *it != nullptr; ++it) rows.push_back(*it);
  for (QTreeWidgetItem* row : rows) {
    const DirInfo* dir = dirOfRow(row);
    if (dir == nullptr) continue;
    if (row->childCount() > 0) {
      if (RemovedTreeItem* removed = RemovedTreeItem::newRemovedRows(comparison_->comparison, *dir)) {
        row->addChild(removed);
      }
    } else if (dir->Children.empty() && !comparison_->comparison.RemovedChildren(*dir).empty()) {
      row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
  }
  treeWidget->setSortingEnabled(sorting);
  treeWidget->viewport()->update();
}

void DiskAnalyzerTab::compareInBackground(std::shared_ptr<const ComparedAnalysis> previous) {
  if (previous == nullptr || rootData == nullptr) return;
  QPointer<DiskAnalyzerTab> tab(this);
  startBackgroundTask([tab, previous = std::move(previous), current = rootData] {
    auto compared = std::make_shared<const ComparedAnalysis>(previous->previous, current, previous->savedAt);
    postToGui([&] {
      if (tab) tab->showComparison(compared);
    });
  });
}

void DiskAnalyzerTab::showCurrentPath() {
  std::string text = currentData->Path;
  if (!shownExport_.empty()) text += "  (from the export " + shownExport_ + ")";
  currentPath->setText(QString::fromStdString(text));
}

void DiskAnalyzerTab::onTreemapActivated(const DirInfo* dir) {
  // The tree's own drill-in walks only into directories with rows below them.
  if (dir == nullptr || dir == currentData || dir->Children.empty()) return;
  navigateInto(dir);
}

}  // namespace gui
