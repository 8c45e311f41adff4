#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"
#include "diskanalyzer/UnreadableDirectories.h"
#include "gui/diskanalyzer/AnalysisRun.h"
#include "gui/diskanalyzer/ChangeColumn.h"
#include "gui/diskanalyzer/DirTreeItem.h"
#include "gui/diskanalyzer/DiskAnalyzerServices.h"
#include "gui/diskanalyzer/DriveWatch.h"
#include "gui/diskanalyzer/FileActions.h"
#include "gui/diskanalyzer/FileTypesView.h"
#include "gui/diskanalyzer/LargestFilesView.h"
#include "gui/diskanalyzer/TreemapWidget.h"
#include "gui/widgets/MiddleElision.h"
#include "platform/Drives.h"
#include "platform/Result.h"

namespace gui {

// The drive box's room, in characters, before it shortens an entry in the middle.
inline constexpr int kDriveBoxCharacters = 40;

struct InPlaceRemoval;
struct InPlaceRemovalResult;

// The "Disk Analyzer" page: pick a drive, have it measured (AnalysisRun),
// browse its directories largest first, and act on them. Every field is read
// and written on the GUI thread only. One analysis runs at a time; while it
// runs nothing on the page deletes.
class DiskAnalyzerTab : public QWidget {
 public:
  explicit DiskAnalyzerTab(DiskAnalyzerServices services);
  ~DiskAnalyzerTab() override;

  MiddleElidedComboBox* driveCombo = nullptr;
  QPushButton* folderBtn = nullptr;
  QPushButton* analyzeBtn = nullptr;
  QPushButton* stopBtn = nullptr;
  QPushButton* backBtn = nullptr;
  // "Export…": a menu of the tree's, the largest files' and the file types' CSV exports.
  QPushButton* exportBtn = nullptr;
  QAction* exportTreeAction = nullptr;
  QAction* exportLargestFilesAction = nullptr;
  QAction* exportFileTypesAction = nullptr;
  QPushButton* openExportBtn = nullptr;  // "Open export…"
  MiddleElidedLabel* currentPath = nullptr;
  QSplitter* viewSplitter = nullptr;  // the tree above, the lower pane below
  DirTreeWidget* treeWidget = nullptr;
  QTabWidget* lowerTabs = nullptr;
  TreemapWidget* treemap = nullptr;      // of the directory the tree shows
  QCheckBox* treemapByOnDisk = nullptr;  // beside the lower tabs: the treemap's areas follow the space on disk
  LargestFilesView* largestFilesView = nullptr;
  FileTypesView* fileTypesView = nullptr;
  QProgressBar* progressBar = nullptr;
  MiddleElidedLabel* statusLabel = nullptr;  // a long path in it shortened in the middle
  QLabel* figuresLabel = nullptr;            // shown while a run goes
  QLabel* spaceLabel = nullptr;              // below the status of a drive's completed analysis
  // Shared with the task that saves the tree until its save has finished;
  // nobody writes a tree once it is shown.
  std::shared_ptr<const diskanalyzer::DirInfo> rootData;
  const diskanalyzer::DirInfo* currentData = nullptr;
  std::vector<const diskanalyzer::DirInfo*> navigationStack;  // root first, currentData last
  // What the analysis of the shown tree gathered about files; null for a
  // tree from the cache. Nobody writes it once it is shown.
  std::shared_ptr<const diskanalyzer::FileStatistics> statistics;
  // The map from rows to directories lives in the rows themselves (dirOfRow):
  // a separate table would cost a system drive's worth of entries, and would
  // be renewed with the rows all the same.
  // The tooltips of the shown tree's directories that hold folders the
  // analysis could not read (a bounded number); none for a cached tree.
  std::map<const diskanalyzer::DirInfo*, QString> unreadableTips_;

  // The four things every shown result does: root, navigation, Back button,
  // rows; and the views of its statistics. A cached analysis still loading is
  // not shown after it.
  void showResult(std::shared_ptr<const diskanalyzer::DirInfo> root,
                  std::shared_ptr<const diskanalyzer::FileStatistics> fileStatistics = nullptr);

  // Drives. They are listed on a background task, since a drive spinning up
  // can take seconds to answer, first as the page is made and then whenever
  // the system says drives came or went; the selection and whatever is shown
  // stay as they are. The first drive's cached analysis loads after the first
  // listing. A change while a listing runs is listed once it has finished.
  // Lists them now and from then on whenever drives come or go.
  void watchDrives();
  void listDrives();
  // A drive or folder chosen in the list: its own recent cached analysis, if any, is shown.
  void onDriveChosen();
  // For a folder analysed with "Folder…": "Remove from list".
  void showDriveMenu(const QPoint& position);
  // Listings shown so far.
  int driveListings() const { return driveListings_; }

  // Analysis and cache.
  void loadCachedResults();
  // Does nothing while a run is in progress.
  void onAnalyzeClicked();
  // Asks the run in progress to stop; its result is neither shown nor saved.
  void onStopClicked();
  // Lets the user pick any directory, lists it with the drives as the current
  // one and analyses it. Does nothing while a run is in progress.
  void onFolderClicked();

  // Tree and navigation. A row's children are made when it is first shown
  // expanded, the top row's at once, so a rendering costs what is on screen,
  // not what is on the drive.
  void renderTree(const diskanalyzer::DirInfo* dir);
  // One level: the rows of the directory's children, in the order of its
  // (already sorted) list. Each row takes its percentage against its parent
  // row's directory.
  void addChildren(QTreeWidgetItem* parentItem, const diskanalyzer::DirInfo* dir);
  QTreeWidgetItem* newTreeItem(const diskanalyzer::DirInfo* dir, DirTreeItem::Kind kind);
  // Makes the row's children if they are not there yet, sorted as the tree
  // is, then fits the Folder column. Called as a row is expanded.
  void onRowExpanded(QTreeWidgetItem* row);
  // Makes the node's row the current one, expanding (and so making) the rows
  // above it, and scrolls to it. False, with nothing changed, when the node
  // is not in the shown tree (the top row's directory or below it).
  bool selectNode(const diskanalyzer::DirInfo& node);
  void navigateInto(const diskanalyzer::DirInfo* dir);
  void onBackClicked();
  // The Change column: filled from `compared` when it compares the shown
  // tree, with "(removed)" rows under the rows already made.
  void showComparison(std::shared_ptr<const ComparedAnalysis> compared);
  const ComparedAnalysis* comparison() const { return comparison_.get(); }
  // Marks a type's files in the treemap, and of each files block the share
  // its directory's bytes of the type take.
  void highlightType(const std::string& extension);
  // A double-click on the treemap: walks into a directory with rows below it.
  void onTreemapActivated(const diskanalyzer::DirInfo* dir);

  // Exports, each written whole on a background task to a file the user
  // chooses; a failure is shown in a message box.
  void exportTree();
  void exportLargestFiles();
  void exportFileTypes();
  // "Open export…": reads an ncdu or gdu export on a background task and
  // shows it, read-only; an export that cannot be read leaves the view as it was.
  void onOpenExportClicked();
  // The export the shown analysis was read from; empty for one of this machine.
  const std::string& shownExport() const { return shownExport_; }

  // Context menu and file actions.
  void setupTreeContextMenu();
  void showTreeContextMenu(const QPoint& position);
  // Does nothing while a run is in progress, as "Move to Recycle Bin" does.
  void deleteDirectory(const diskanalyzer::DirInfo* target);
  void reanalyzeCurrentDirectory();
  // The largest files' menu: Open Location, Copy Location and Delete.
  void setupLargestFilesMenu();
  void showLargestFilesMenu(const QPoint& position);
  // Delete's confirmation and checks, for one file; its row goes once it is removed.
  void deleteFile(diskanalyzer::LargeFile target);
  void onTreeItemActivated(QTreeWidgetItem* item);
  // True while a removal runs (DiskAnalyzerUpdate.cpp): no other removal and
  // no analysis starts meanwhile.
  bool removalInProgress() const { return removalInProgress_; }
  // Grows the Folder column to fit the names shown, up to half the view.
  void fitFolderColumn();

 protected:
  // The tree's keys: Enter, Backspace, Alt+Left, Delete, Menu and Shift+F10.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Buttons and figures for a run starting or ended.
  void showRunning(bool running);
  // The line of a completed analysis of a file system's root ("/", "C:\"):
  // its space on disk against the drive's used space. Hidden for anything
  // else, or where either figure is unknown.
  void showDriveSpace();
  bool onTreeKey(int key, Qt::KeyboardModifiers modifiers);
  // The directory of a row, kept alive for as long as whoever holds it needs it.
  std::shared_ptr<const diskanalyzer::DirInfo> targetOfRow(const QTreeWidgetItem* item) const;
  // The directory a row walks into: one with rows below it; null otherwise.
  static const diskanalyzer::DirInfo* browsableDir(const QTreeWidgetItem* item);
  void showCachedResult(std::shared_ptr<const diskanalyzer::DirInfo> root,
                        std::shared_ptr<const diskanalyzer::FileStatistics> fileStatistics,
                        std::chrono::system_clock::time_point savedAt,
                        std::shared_ptr<const ComparedAnalysis> compared);
  // The listener of the page's runs.
  AnalysisRunListener runListener();
  // Shows a run starting, before anything of the run can come.
  void showRunStarted(const std::string& drive);
  // Shows the run's outcome; returns the status text it set.
  std::string showRunOutcome(RunOutcome outcome);
  // Puts the reasons of the directories an analysis could not read on the
  // rows of `root` they lie in; returns the status's note on how many there
  // were, empty when none.
  std::string noteUnreadable(const diskanalyzer::DirInfo& root, const diskanalyzer::FileStatistics* fileStatistics);
  void showCurrentStatus();
  // What Delete removes, as its confirmation and its failure name it.
  struct DeletionTarget {
    std::string path;
    std::int64_t size = 0;
    const char* kind = "directory";  // or "file"
    const char* warning = "";        // the confirmation's last paragraph, if any
  };
  // Delete of the tree and of the largest files alike: the refusals, the
  // confirmation and the status text before the removal; true when the
  // removal is to go ahead.
  bool deletionConfirmed(const DeletionTarget& target);
  // Move to Recycle Bin of the tree and of the largest files alike: the
  // refusals and the failure report around `move`. True once the target is gone.
  bool recycled(const std::string& path, const char* kind, const std::function<platform::MaybeError()>& move);
  void reportDeleteFailure(const platform::Error& error, const char* kind = "directory");
  // A context menu for `parent` in place of the last one shown.
  QMenu* newContextMenu(QWidget* parent);
  // Why the tree must not remove `path`, if anything: a drive's root, or a
  // name that the shown tree may not spell exactly.
  platform::MaybeError removalRefusal(const std::string& path) const;
  std::vector<std::string> listedDrives() const;
  // Runs the removal on a background task and then shows the tree updated
  // in place, keeping the view, and saves it; `removal` takes the shown tree.
  void removeInPlace(InPlaceRemoval removal, const char* kind);
  void finishRemoval(const InPlaceRemoval& removal, const char* kind, InPlaceRemovalResult result);
  // The tree after a removal, with the rows expanded, the selection, the
  // scroll position and the Back history kept wherever their directories are.
  void showUpdatedTree(std::shared_ptr<const diskanalyzer::DirInfo> root,
                       std::shared_ptr<const diskanalyzer::FileStatistics> fileStatistics);
  // The statistics of the shown tree in the views below it and in the
  // treemap's files; a marked type is marked again by them.
  void showStatistics(std::shared_ptr<const diskanalyzer::FileStatistics> fileStatistics);
  // The row of a node at or below the top row's, the rows above it made and expanded.
  QTreeWidgetItem* revealRow(const diskanalyzer::DirInfo& node);
  void showDrives(const std::vector<std::string>& drives);
  // The top directory's path, and for an export where it came from.
  void showCurrentPath();
  // Compares the shown tree with `previous` on a background task, then shows the change.
  void compareInBackground(std::shared_ptr<const ComparedAnalysis> previous);
  void writeExport(const std::string& file, std::function<platform::MaybeError(const std::string& file)> write);
  // The Largest files or File types view as CSV, as it shows them now.
  void exportTable(const char* title, const char* defaultName, const QStringList& labels,
                   const std::function<std::vector<diskanalyzer::CsvRow>()>& shownRows);
  // An export read for showing, or why it could not be.
  struct OpenedExport {
    std::string file;
    platform::MaybeError error = std::nullopt;
    std::shared_ptr<const diskanalyzer::DirInfo> root = nullptr;
    std::shared_ptr<const diskanalyzer::FileStatistics> statistics = nullptr;
    std::string program = {};  // its maker, as it names itself; may be empty
    std::chrono::system_clock::time_point timestamp{};
    std::size_t excluded = 0;  // entries the exporter left out
  };
  void finishImport(OpenedExport opened);
  void finishExport(const std::string& file, const platform::MaybeError& error);

  DiskAnalyzerServices services_;
  QPointer<QMenu> contextMenu_;  // the last one shown
  // The cache file stores each byte of a name that is not UTF-8 as U+FFFD,
  // so a loaded tree's paths may stand for other names.
  bool shownTreeIsCached_ = false;
  // An export of another machine: nothing in it is opened or removed here.
  std::string shownExport_;
  bool importInProgress_ = false;
  // The shown tree against the previous analysis; null without one.
  std::shared_ptr<const ComparedAnalysis> comparison_;
  // The cached analysis loading at start is shown only if it comes before
  // any run has started and any result has been shown.
  bool cachedResultWanted_ = false;
  bool removalInProgress_ = false;
  AnalysisRun run_;
  std::unique_ptr<DriveWatch> driveWatch_;
  bool listingDrives_ = false;
  bool drivesChangedWhileListing_ = false;
  int driveListings_ = 0;
};

// Builds the page; it lists the drives and then loads the first one's recent
// cached analysis, if any, in the background. The tab widget is not used.
QWidget* NewDiskAnalyzerTab(QTabWidget* tabWidget);
QWidget* NewDiskAnalyzerTab(QTabWidget* tabWidget, DiskAnalyzerServices services);

}  // namespace gui
