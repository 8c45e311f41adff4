/*
 * Builds the page, measures a drive on background tasks and puts the outcome on the GUI thread. A
 * click starts two tasks joined by a channel: one measures and offers paths, the other relays them
 * to the status line. The measuring task then ends the relay, prepares the tree, posts it and
 * finally saves it. A cached tree takes the same way into the page, but only while no newer result
 * or run has claimed it. Tasks reach the page through a guarded pointer tested inside the posted
 * function, so a page deleted meanwhile is left out.
 */
#include "gui/DiskAnalyzerTab.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "analysisthreads/ProgressRelay.h"
#include "analysisthreads/RunChannel.h"
#include "analysisthreads/SaveLocks.h"
#include "diskanalyzer/Cache.h"
#include "gui/AnalysisRun.h"
#include "gui/BackgroundTask.h"
#include "gui/DirTreeItem.h"
#include "gui/PercentBarDelegate.h"

namespace gui {

using diskanalyzer::DirInfo;

namespace {

constexpr int kMaxDepth = 255;

// Saves of one drive's cache file from runs that follow each other closely
// must not overlap. Never freed: a save may still be running as the process ends.
analysisthreads::SaveLocks& saveLocks() {
  // The language makes this initialization thread-safe, so two tasks may arrive here first
  // together.
  static auto* locks = new analysisthreads::SaveLocks;
  return *locks;
}

}  // namespace

DiskAnalyzerServices DiskAnalyzerServices::Real() {
  return DiskAnalyzerServices{
      diskanalyzer::GetAvailableDrives,
      [](const std::string& rootPath, int maxDepth, const diskanalyzer::ProgressCallback& progress) {
        return diskanalyzer::AnalyzeDisk(rootPath, maxDepth, progress);
      },
      diskanalyzer::LoadCache,
      startDetachedProcess,
      moveToSystemTrash,
  };
}

DiskAnalyzerTab::DiskAnalyzerTab(DiskAnalyzerServices services) : services_(std::move(services)) {}

QWidget* NewDiskAnalyzerTab(QTabWidget* tabWidget) {
  return NewDiskAnalyzerTab(tabWidget, DiskAnalyzerServices::Real());
}

QWidget* NewDiskAnalyzerTab(QTabWidget* /*tabWidget*/, DiskAnalyzerServices services) {
  // Read before the services are moved into the tab, as the moved-from function could no longer be
  // relied on.
  const std::vector<std::string> drives = services.listDrives();
  auto* tab = new DiskAnalyzerTab(std::move(services));
  auto* layout = new QVBoxLayout();
  tab->setLayout(layout);

  auto* topRow = new QHBoxLayout();
  topRow->addWidget(new QLabel("Select Drive:"));
  tab->driveCombo = new QComboBox();
  tab->driveCombo->setMinimumWidth(100);
  for (const std::string& drive : drives) tab->driveCombo->addItem(QString::fromStdString(drive));
  topRow->addWidget(tab->driveCombo);
  tab->analyzeBtn = new QPushButton("Analyze");
  tab->analyzeBtn->setMinimumSize(100, 30);
  topRow->addWidget(tab->analyzeBtn);
  tab->backBtn = new QPushButton("\u2190 Back");
  tab->backBtn->setMinimumSize(80, 30);
  tab->backBtn->setEnabled(false);
  topRow->addWidget(tab->backBtn);
  topRow->addStretch();
  layout->addLayout(topRow);

  tab->currentPath = new QLabel("");
  tab->currentPath->setStyleSheet("QLabel { padding: 5px; font-weight: bold; }");
  layout->addWidget(tab->currentPath);

  tab->treeWidget = new QTreeWidget();
  tab->treeWidget->setColumnCount(3);
  tab->treeWidget->setHeaderLabels(DirTreeItem::headerLabels());
  tab->treeWidget->setAlternatingRowColors(true);
  tab->treeWidget->setRootIsDecorated(true);
  tab->treeWidget->setSortingEnabled(true);
  tab->treeWidget->sortByColumn(DirTreeItem::kSizeColumn, Qt::DescendingOrder);
  tab->treeWidget->setUniformRowHeights(true);
  tab->treeWidget->setItemDelegateForColumn(DirTreeItem::kPercentColumn, new PercentBarDelegate(tab->treeWidget));
  tab->setupTreeContextMenu();
  layout->addWidget(tab->treeWidget);

  tab->progressBar = new QProgressBar();
  // An equal minimum and maximum make Qt show a busy indicator instead of a percentage.
  tab->progressBar->setRange(0, 0);
  tab->progressBar->hide();
  layout->addWidget(tab->progressBar);

  layout->addSpacing(10);

  tab->statusLabel = new QLabel("Select a drive and click Analyze");
  tab->statusLabel->setAlignment(Qt::AlignCenter);
  tab->statusLabel->setStyleSheet("QLabel { padding: 10px; }");
  layout->addWidget(tab->statusLabel);

  // The sender is also the context object, so Qt drops the connection, and with it the raw `tab`
  // pointer, when the widget is destroyed.
  QObject::connect(tab->backBtn, &QPushButton::clicked, tab->backBtn, [tab] { tab->onBackClicked(); });
  QObject::connect(tab->analyzeBtn, &QPushButton::clicked, tab->analyzeBtn, [tab] { tab->onAnalyzeClicked(); });
  QObject::connect(tab->treeWidget, &QTreeWidget::itemDoubleClicked, tab->treeWidget,
                   [tab](QTreeWidgetItem* item, int /*column*/) { tab->onTreeItemActivated(item); });

  // Comes last because it reads the filled drive list, and its result is shown in the widgets
  // created above.
  tab->loadCachedResults();
  return tab;
}

// `root` must not be null, as its path is read for the label.
void DiskAnalyzerTab::showResult(std::shared_ptr<const DirInfo> root) {
  // The rows point into the tree shown so far: it must outlive them.
  std::shared_ptr<const DirInfo> previous = std::exchange(rootData, std::move(root));
  // Cleared for every result. showCachedResult sets it again afterwards, so a fresh tree does not
  // inherit the mark.
  shownTreeIsCached_ = false;
  cachedResultWanted_ = false;
  currentData = rootData.get();
  // The stack starts over at the new root, since its old pointers lead into the tree being
  // replaced.
  navigationStack.assign(1, currentData);
  backBtn->setEnabled(false);
  currentPath->setText(QString::fromStdString(currentData->Path));
  renderTree(currentData);
}

void DiskAnalyzerTab::loadCachedResults() {
  const std::string drive = driveCombo->currentText().toStdString();
  if (drive.empty()) return;
  // showResult and onAnalyzeClicked clear this flag, so a load that finishes after either of them
  // finds it false and changes nothing.
  cachedResultWanted_ = true;
  // The loader is copied into the task here, so the task need not read the tab's fields from
  // another thread.
  startBackgroundTask([tab = QPointer<DiskAnalyzerTab>(this), drive, load = services_.loadCache] {
    auto loaded = load(drive);
    // A load that fails, holds no tree or is not valid ends without a message, and the page stays
    // as it was.
    if (!loaded || !loaded.value().Data || !diskanalyzer::IsCacheValid(loaded.value())) return;
    std::shared_ptr<const DirInfo> root = prepareForShowing(std::move(loaded.value().Data));
    const auto savedAt = loaded.value().Timestamp;
    postToGui([&] {
      // Too late once the user has a newer result or a run: it would replace
      // that result, and with it the paths that Delete acts on.
      if (tab && tab->cachedResultWanted_) tab->showCachedResult(root, savedAt);
    });
  });
}

void DiskAnalyzerTab::showCachedResult(std::shared_ptr<const DirInfo> root,
                                       std::chrono::system_clock::time_point savedAt) {
  showResult(std::move(root));
  // Must follow showResult, which clears the mark. removalRefusal depends on it to turn down
  // inexactly stored names.
  shownTreeIsCached_ = true;
  progressBar->setMaximum(100);
  progressBar->setValue(100);
  progressBar->hide();
  statusLabel->setText(QString::fromStdString("Loaded cached data (" + diskanalyzer::FormatCacheAge(savedAt) +
                                              "): " + diskanalyzer::FormatSize(rootData->Size) + " used"));
}

void DiskAnalyzerTab::onAnalyzeClicked() {
  const std::string drive = driveCombo->currentText().toStdString();
  if (drive.empty() || runInProgress_) return;
  // Set before processEvents below, which can deliver further events: a nested call then returns
  // at the check above instead of starting a second run.
  runInProgress_ = true;
  cachedResultWanted_ = false;
  // The task keeps this number so that reportSaveFailure can tell whether another run has started
  // since.
  const int run = ++runsStarted_;
  statusLabel->setText(QString::fromStdString("Analyzing " + drive + "..."));
  analyzeBtn->setEnabled(false);
  progressBar->setRange(0, 0);
  progressBar->show();
  QCoreApplication::processEvents();

  const auto start = std::chrono::steady_clock::now();
  auto channel = std::make_shared<analysisthreads::RunChannel>();
  // Becomes null when the page is deleted. It is tested inside the posted functions, on the thread
  // that owns the page.
  QPointer<DiskAnalyzerTab> tab(this);

  // Both tasks hold a share of the channel, so it lasts until the later of them is done with it.
  startBackgroundTask([channel, tab] {
    analysisthreads::runProgressRelay(*channel, analysisthreads::steadyClock(), [&tab](const std::string& path) {
      postToGui([&] {
        if (tab) tab->statusLabel->setText(QString::fromStdString("Scanning: " + path));
      });
    });
  });

  startBackgroundTask([channel, tab, run, drive, start, analyze = services_.analyze] {
    auto result = analyze(drive, kMaxDepth, [&channel](const std::string& path, std::int64_t /*size*/) {
      channel->offerPath(path);
    });
    // No "Scanning" text may come after the final status.
    channel->endAndWaitForRelay();

    // The sorting and linking happen here on the task, so a large tree does not hold up the
    // window.
    platform::Result<std::shared_ptr<const DirInfo>> outcome =
        result ? platform::Result<std::shared_ptr<const DirInfo>>(prepareForShowing(std::move(result.value())))
               : platform::Result<std::shared_ptr<const DirInfo>>(result.error());
    std::string completion;
    // The function captures locals by reference and fills `completion`, so postToGui must not
    // return before it has run.
    postToGui([&] {
      if (tab) completion = tab->finishAnalysis(outcome, start);
    });
    if (!outcome) return;

    stopIfQuitting();
    // `outcome` keeps its own share of the tree, so the pointer stays valid during the save even
    // if the page moves on to another result.
    const DirInfo* tree = outcome.value().get();
    platform::MaybeError saveError;
    // The lock is keyed by the cache path because that file is what two runs on the same drive
    // would both write.
    saveLocks().withLock(diskanalyzer::GetCachePath(drive), [&] { saveError = diskanalyzer::SaveCache(drive, tree); });
    if (!saveError) return;
    postToGui([&] {
      if (tab) tab->reportSaveFailure(run, completion, *saveError);
    });
  });
}

// Ends the run on the GUI thread and returns the status text, which the task keeps in case the
// save fails. On an error the tree shown before stays in place, and only the status and controls
// change.
std::string DiskAnalyzerTab::finishAnalysis(const platform::Result<std::shared_ptr<const DirInfo>>& outcome,
                                            std::chrono::steady_clock::time_point start) {
  runInProgress_ = false;
  if (!outcome) {
    const std::string status = "Error: " + outcome.error().Message();
    statusLabel->setText(QString::fromStdString(status));
    analyzeBtn->setEnabled(true);
    progressBar->hide();
    return status;
  }
  showResult(outcome.value());
  // The clock is read after showResult, so the figure covers the preparation and display of the
  // tree as well as its measurement.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const std::string status = "Analysis complete in " + formatElapsed(elapsed) + ": " +
                             diskanalyzer::FormatSize(rootData->Size) + " used";
  statusLabel->setText(QString::fromStdString(status));
  progressBar->setMaximum(100);
  progressBar->setValue(100);
  progressBar->hide();
  analyzeBtn->setEnabled(true);
  return status;
}

void DiskAnalyzerTab::reportSaveFailure(int run, const std::string& completion, const platform::Error& error) {
  // A later run has its own status line.
  if (run != runsStarted_) return;
  // The completion text is repeated so that the duration and size stay visible beside the save
  // error.
  statusLabel->setText(QString::fromStdString(completion + "; the cache was not saved: " + error.Message()));
}

}  // namespace gui
