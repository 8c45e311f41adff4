#include <vector>

#include "gui/DirTreeItem.h"
#include "gui/DiskAnalyzerTab.h"

namespace gui {

using diskanalyzer::DirInfo;

namespace {

QTreeWidgetItem* childRowOf(QTreeWidgetItem* row, const DirInfo* dir) {
  for (int i = 0; i < row->childCount(); ++i) {
    if (dirOfRow(row->child(i)) == dir) return row->child(i);
  }
  return nullptr;
}

}  // namespace

void DiskAnalyzerTab::selectNode(const DirInfo& dir) {
  // The way down from the shown directory, which is the top row.
  std::vector<const DirInfo*> way;
  for (const DirInfo* step = &dir; step != currentData; step = step->Parent) {
    if (step == nullptr) return;
    way.push_back(step);
  }
  QTreeWidgetItem* row = treeWidget->topLevelItem(0);
  if (row == nullptr || dirOfRow(row) != currentData) return;
  for (auto step = way.rbegin(); step != way.rend(); ++step) {
    row->setExpanded(true);
    row = childRowOf(row, *step);
    if (row == nullptr) return;
  }
  treeWidget->setCurrentItem(row);
  treeWidget->scrollToItem(row);
}

void DiskAnalyzerTab::onTreemapActivated(const DirInfo* dir) {
  // The tree's own drill-in walks only into directories with rows below them.
  if (dir == nullptr || dir == currentData || dir->Children.empty()) return;
  navigateInto(dir);
}

}  // namespace gui
