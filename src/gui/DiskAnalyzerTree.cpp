#include <QHeaderView>

#include "gui/DirTreeItem.h"
#include "gui/DiskAnalyzerTab.h"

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
  // A result comes sorted largest first (prepareForShowing); the widget's own
  // sorting orders whatever else is shown.
  const auto& children = dir->Children;
  // A level is attached before the next one is built: attaching a row walks
  // everything already below it.
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(children.size()));
  for (const auto& child : children) rows.append(newTreeItem(child.get(), DirTreeItem::Kind::Child));
  parentItem->addChildren(rows);
  for (qsizetype i = 0; i < rows.size(); ++i) addChildren(rows[i], children[static_cast<std::size_t>(i)].get());
}

QTreeWidgetItem* DiskAnalyzerTab::newTreeItem(const DirInfo* dir, DirTreeItem::Kind kind) {
  return new DirTreeItem(dir, kind);
}

const DirInfo* DiskAnalyzerTab::browsableDir(const QTreeWidgetItem* item) {
  const DirInfo* dir = dirOfRow(item);
  return dir != nullptr && !dir->Children.empty() ? dir : nullptr;
}

void DiskAnalyzerTab::navigateInto(const DirInfo* dir) {
  navigationStack.push_back(dir);
  currentData = dir;
  currentPath->setText(QString::fromStdString(dir->Path));
  renderTree(dir);
  backBtn->setEnabled(true);
  showCurrentStatus();
}

void DiskAnalyzerTab::onBackClicked() {
  if (navigationStack.size() < 2) return;
  navigationStack.pop_back();
  currentData = navigationStack.back();
  currentPath->setText(QString::fromStdString(currentData->Path));
  renderTree(currentData);
  if (navigationStack.size() == 1) backBtn->setEnabled(false);
  showCurrentStatus();
}

void DiskAnalyzerTab::showCurrentStatus() {
  statusLabel->setText(QString::fromStdString("Current: " + currentData->Path + " (" +
                                              diskanalyzer::FormatSize(currentData->Size) + ")"));
}

}  // namespace gui
