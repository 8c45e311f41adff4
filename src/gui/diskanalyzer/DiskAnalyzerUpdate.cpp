/*
 * Runs a removal on a background task and fits its result into the tree on screen, so that the
 * drive need not be analysed again. The task gets the root and statistics shown when it starts and
 * hands its result back on the GUI thread. There the new tree replaces the old only if that same
 * root is still shown. As a new tree means new nodes, the view is noted as paths first and looked
 * up again afterwards. Where no new tree came back, the directory is mostly analysed afresh.
 */
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <string>
#include <utility>
#include <vector>

#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/TreeUpdate.h"
#include "gui/diskanalyzer/BackgroundTask.h"
#include "gui/diskanalyzer/DirTreeItem.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"
#include "gui/diskanalyzer/InPlaceRemoval.h"

namespace gui {

using diskanalyzer::DirInfo;

void DiskAnalyzerTab::removeInPlace(InPlaceRemoval removal, const char* kind) {
  removal.root = rootData;
  removal.statistics = statistics;
  removal.analyze = services_.analyze;
  removal.maxDepth = kAnalysisDepth;
  removalInProgress_ = true;
  analyzeBtn->setEnabled(false);
  folderBtn->setEnabled(false);
  // The tab may be closed while the task runs: QPointer then reads null and the result is dropped.
  // `kind` stays a bare pointer until the end, so it must outlive this call, as a string literal
  // does.
  QPointer<DiskAnalyzerTab> tab(this);
  startBackgroundTask([tab, removal = std::move(removal), kind] {
    InPlaceRemovalResult result = RunInPlaceRemoval(removal);
    postToGui([&] {
      if (tab) tab->finishRemoval(removal, kind, std::move(result));
    });
  });
}

void DiskAnalyzerTab::finishRemoval(const InPlaceRemoval& removal, const char* kind, InPlaceRemovalResult result) {
  removalInProgress_ = false;
  // An analysis may be running by now, and then both buttons stay disabled.
  analyzeBtn->setEnabled(!run_.running());
  folderBtn->setEnabled(!run_.running());
  const platform::MaybeError& failure = result.outcome.failure;
  std::string summary;
  // Stays empty when the removal failed and nothing was counted. The box then shows the error
  // alone, and the status becomes "Delete failed" only after it.
  if (result.counted) {
    summary = diskanalyzer::FormatRemoval(result.entriesBefore, result.entriesLeft, result.outcome.freedBytes);
  } else if (!failure) {
    summary = removal.remove
                  ? "Deleted " + removal.path + ", " + diskanalyzer::FormatSize(result.outcome.freedBytes) + " freed"
                  : "Moved " + removal.path + " to the Recycle Bin";
  }
  // Shown only while it is still the tree the removal began from.
  const bool updated = result.root != nullptr && rootData == removal.root;
  if (updated) showUpdatedTree(result.root, result.statistics);

  if (failure) {
    QMessageBox box(QMessageBox::Critical, "Delete Failed",
                    QString::fromStdString("Failed to delete " + std::string(kind) + ":\n" +
                                           (summary.empty() ? "" : summary + ":\n") + failure->Message()),
                    QMessageBox::Ok, this);
    box.exec();
    if (summary.empty()) summary = "Delete failed";
  }
  // A file that failed to go leaves the tree as it was, so only its status is shown. A directory
  // without a new tree, failed or not, needs the full analysis.
  if (result.root == nullptr && !(failure && removal.isFile)) {
    // What is left could not be measured: the drive is, as a whole.
    statusLabel->setText(QString::fromStdString(summary));
    return reanalyzeCurrentDirectory();
  }
  statusLabel->setText(QString::fromStdString(summary));
  if (updated) run_.saveChanged(rootData, statistics, summary);
}

void DiskAnalyzerTab::showUpdatedTree(std::shared_ptr<const DirInfo> root,
                                      std::shared_ptr<const diskanalyzer::FileStatistics> fileStatistics) {
  // The view by path: the rows and the history point into the tree that goes.
  std::vector<std::string> history;
  // Paths are copied as strings because the pointers mean nothing in the new tree.
  for (const DirInfo* dir : navigationStack) history.push_back(dir->Path);
  std::vector<std::string> expanded;
  std::string current;
  for (QTreeWidgetItemIterator it(treeWidget); *it != nullptr; ++it) {
    const DirInfo* dir = dirOfRow(*it);
    if (dir == nullptr) continue;
    if ((*it)->isExpanded()) expanded.push_back(dir->Path);
    if (*it == treeWidget->currentItem()) current = dir->Path;
  }
  const int scroll = treeWidget->verticalScrollBar()->value();

  // The rows point into the tree shown so far: it must outlive them, and so
  // must the comparison, which the new tree gets anew.
  std::shared_ptr<const DirInfo> previous = std::exchange(rootData, std::move(root));
  std::shared_ptr<const ComparedAnalysis> previousComparison = std::exchange(comparison_, nullptr);
  treeWidget->comparison = nullptr;
  treeWidget->headerItem()->setToolTip(DirTreeItem::kChangeColumn, QString());
  std::map<const DirInfo*, QString> tips;
  // The keys are nodes of the old tree, still readable because `previous` holds it. A tip whose
  // directory is gone is dropped.
  for (auto& [node, tip] : unreadableTips_) {
    if (const DirInfo* now = diskanalyzer::FindNode(*rootData, node->Path)) tips.emplace(now, std::move(tip));
  }
  unreadableTips_ = std::move(tips);

  navigationStack.clear();
  // Stops at the first directory that is gone: with /a, /a/b and /a/b/c in the history and /a/b
  // removed, only /a remains and becomes the current one.
  for (const std::string& path : history) {
    const DirInfo* dir = diskanalyzer::FindNode(*rootData, path);
    if (dir == nullptr) break;
    navigationStack.push_back(dir);
  }
  if (navigationStack.empty()) navigationStack.push_back(rootData.get());
  currentData = navigationStack.back();
  backBtn->setEnabled(navigationStack.size() > 1);
  showCurrentPath();
  renderTree(currentData);
  // The iterator met parents before their children, so rows are expanded again from the top down.
  for (const std::string& path : expanded) {
    const DirInfo* dir = diskanalyzer::FindNode(*rootData, path);
    if (QTreeWidgetItem* row = dir != nullptr ? revealRow(*dir) : nullptr) row->setExpanded(true);
  }
  if (const DirInfo* dir = diskanalyzer::FindNode(*rootData, current)) {
    if (QTreeWidgetItem* row = revealRow(*dir)) treeWidget->setCurrentItem(row);
  }
  // Comes after the rows are expanded, since a scroll bar cuts a value down to its present range.
  treeWidget->verticalScrollBar()->setValue(scroll);

  showStatistics(std::move(fileStatistics));
  compareInBackground(std::move(previousComparison));
}

}  // namespace gui
