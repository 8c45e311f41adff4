#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/DirInfo.h"
#include "gui/DirTreeItem.h"
#include "gui/FileActions.h"
#include "platform/Result.h"

namespace gui {

using AnalyzeFunction = std::function<platform::Result<std::unique_ptr<diskanalyzer::DirInfo>>(
    const std::string& rootPath, int maxDepth, const diskanalyzer::ProgressCallback& progress)>;

// What the tab takes from the world outside the window; tests replace parts.
struct DiskAnalyzerServices {
  std::function<std::vector<std::string>()> listDrives;
  AnalyzeFunction analyze;  // called on a background task
  ProcessLauncher launch;

  // GetAvailableDrives, AnalyzeDisk and a detached process start.
  static DiskAnalyzerServices Real();
};

// The "Disk Analyzer" page: pick a drive, measure it on background tasks,
// browse its directories largest first, and act on them. Every field is read
// and written on the GUI thread only.
class DiskAnalyzerTab : public QWidget {
 public:
  explicit DiskAnalyzerTab(DiskAnalyzerServices services);

  QComboBox* driveCombo = nullptr;
  QPushButton* analyzeBtn = nullptr;
  QPushButton* backBtn = nullptr;
  QLabel* currentPath = nullptr;
  QTreeWidget* treeWidget = nullptr;
  QProgressBar* progressBar = nullptr;
  QLabel* statusLabel = nullptr;
  // Shared with the task that saves the tree until its save has finished.
  std::shared_ptr<diskanalyzer::DirInfo> rootData;
  diskanalyzer::DirInfo* currentData = nullptr;
  std::vector<diskanalyzer::DirInfo*> navigationStack;  // root first, currentData last
  // The map from rows to directories lives in the rows themselves (dirOfRow):
  // a separate table would cost a system drive's worth of entries, and would
  // be renewed with the rows all the same.

  // The four things every shown result does: root, navigation, Back button, rows.
  void showResult(std::shared_ptr<diskanalyzer::DirInfo> root);

  // Analysis and cache.
  void loadCachedResults();
  void onAnalyzeClicked();

  // Tree and navigation.
  void renderTree(diskanalyzer::DirInfo* dir);
  // Each row takes its percentage against its parent row's directory.
  void addChildren(QTreeWidgetItem* parentItem, diskanalyzer::DirInfo* dir);
  QTreeWidgetItem* newTreeItem(diskanalyzer::DirInfo* dir, DirTreeItem::Kind kind);
  void navigateInto(diskanalyzer::DirInfo* dir);
  void onBackClicked();

  // Context menu and file actions.
  void setupTreeContextMenu();
  void showTreeContextMenu(const QPoint& position);
  void deleteDirectory(const diskanalyzer::DirInfo* target);
  void reanalyzeCurrentDirectory();
  void onTreeItemActivated(QTreeWidgetItem* item);

 private:
  void showCachedResult(std::shared_ptr<diskanalyzer::DirInfo> root,
                        std::chrono::system_clock::time_point savedAt);
  void finishAnalysis(const platform::Result<std::shared_ptr<diskanalyzer::DirInfo>>& outcome,
                      std::chrono::steady_clock::time_point start);
  void showCurrentStatus();
  void reportDeleteFailure(const platform::Error& error);
  // Why the tree must not remove `path`, if anything: a drive's root, or a
  // name that the shown tree may not spell exactly.
  platform::MaybeError removalRefusal(const std::string& path) const;
  std::vector<std::string> listedDrives() const;

  DiskAnalyzerServices services_;
  QPointer<QMenu> contextMenu_;  // the last one shown
  // The cache file stores each byte of a name that is not UTF-8 as U+FFFD,
  // so a loaded tree's paths may stand for other names.
  bool shownTreeIsCached_ = false;
};

// Builds the page; it loads the first drive's recent cached analysis, if any,
// in the background. The tab widget is not used.
QWidget* NewDiskAnalyzerTab(QTabWidget* tabWidget);
QWidget* NewDiskAnalyzerTab(QTabWidget* tabWidget, DiskAnalyzerServices services);

// Sets the Parent link of `node` to `container` and of every node below it to
// the node that holds it. A loaded tree has none. A null node is skipped.
void restoreParentPointers(diskanalyzer::DirInfo* node, diskanalyzer::DirInfo* container);

}  // namespace gui
