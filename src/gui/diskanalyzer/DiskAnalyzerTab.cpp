/*
 * Builds the Disk Analyzer page and switches it between a running analysis and a shown result. A
 * finished run, a saved analysis and an opened export all end in showResult, which replaces
 * rootData and redraws the views that point into it. Each of them calls noteUnreadable before
 * that, and sets its own marks and status text after it, because showResult resets the marks.
 * Saved analyses load on a background task, and cachedResultWanted_ lets a run or another result
 * shown meanwhile cancel one that is still pending.
 */
#include "gui/diskanalyzer/DiskAnalyzerTab.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>
#include <utility>

#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/Cache.h"
#include "diskanalyzer/ShownTree.h"
#include "diskanalyzer/SpaceSummary.h"
#include "gui/diskanalyzer/BackgroundTask.h"
#include "gui/diskanalyzer/DirTreeItem.h"
#include "gui/diskanalyzer/HeaderColumnMenu.h"
#include "gui/diskanalyzer/KeptFolders.h"
#include "gui/diskanalyzer/PercentBarDelegate.h"

namespace gui {

using diskanalyzer::DirInfo;

namespace {

constexpr int kTreeShare = 60;            // percent of the splitter's height
constexpr int kPercentColumnWidth = 250;  // until the user sets another

}  // namespace

// run_ is given services_, so services_ must be declared before run_ in the class. The listener is
// made before any widget exists, which works because its callbacks touch the widgets only when
// called.
DiskAnalyzerTab::DiskAnalyzerTab(DiskAnalyzerServices services)
    : services_(std::move(services)), run_(this, services_, runListener()) {}

// Connects a run to the page. `finished` hands back the status text that was shown, and a
// comparison has its own callback, as showResult drops the one held before.
AnalysisRunListener DiskAnalyzerTab::runListener() {
  return AnalysisRunListener{
      .started = [this](const std::string& drive) { showRunStarted(drive); },
      .showStatus = [this](const std::string& status) { statusLabel->setText(QString::fromStdString(status)); },
      .showFigures = [this](const std::string& figures) { figuresLabel->setText(QString::fromStdString(figures)); },
      .finished = [this](RunOutcome outcome) { return showRunOutcome(std::move(outcome)); },
      .showComparison = [this](std::shared_ptr<const ComparedAnalysis> compared) { showComparison(compared); },
  };
}

DiskAnalyzerTab::~DiskAnalyzerTab() {
  // The rows point into rootData, which goes before the base class deletes
  // the tree widget, and a widget being hidden may still lay its rows out.
  if (treeWidget != nullptr) treeWidget->clear();
}

QWidget* NewDiskAnalyzerTab(QTabWidget* tabWidget) {
  return NewDiskAnalyzerTab(tabWidget, DiskAnalyzerServices::Real());
}

// Builds the widgets, connects them and starts the drive watch. The page is returned without a
// parent, so the caller takes it over; the tab widget passed in is not used.
QWidget* NewDiskAnalyzerTab(QTabWidget* /*tabWidget*/, DiskAnalyzerServices services) {
  auto* tab = new DiskAnalyzerTab(std::move(services));
  auto* layout = new QVBoxLayout();
  tab->setLayout(layout);

  auto* topRow = new QHBoxLayout();
  topRow->addWidget(new QLabel("Select Drive:"));
  tab->driveCombo = new MiddleElidedComboBox();
  tab->driveCombo->setMinimumWidth(100);
  // Room for a common folder's path where the window has room; a longer one
  // is shortened in the middle and never widens the page.
  tab->driveCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  tab->driveCombo->setMinimumContentsLength(kDriveBoxCharacters);
  topRow->addWidget(tab->driveCombo);
  tab->folderBtn = new QPushButton("Folder\u2026");
  tab->folderBtn->setMinimumHeight(30);
  topRow->addWidget(tab->folderBtn);
  tab->analyzeBtn = new QPushButton("Analyze");
  tab->analyzeBtn->setMinimumSize(100, 30);
  topRow->addWidget(tab->analyzeBtn);
  tab->stopBtn = new QPushButton("Stop");
  tab->stopBtn->setMinimumSize(80, 30);
  // Stop is enabled by showRunning once a run starts.
  tab->stopBtn->setEnabled(false);
  topRow->addWidget(tab->stopBtn);
  tab->backBtn = new QPushButton("\u2190 Back");
  tab->backBtn->setMinimumSize(80, 30);
  tab->backBtn->setEnabled(false);
  topRow->addWidget(tab->backBtn);
  topRow->addStretch();
  tab->exportBtn = new QPushButton("Export\u2026");
  tab->exportBtn->setMinimumHeight(30);
  auto* exportMenu = new QMenu(tab->exportBtn);
  tab->exportTreeAction = exportMenu->addAction("Directory tree\u2026");
  tab->exportLargestFilesAction = exportMenu->addAction("Largest files\u2026");
  tab->exportFileTypesAction = exportMenu->addAction("File types\u2026");
  tab->exportBtn->setMenu(exportMenu);
  topRow->addWidget(tab->exportBtn);
  tab->openExportBtn = new QPushButton("Open export\u2026");
  tab->openExportBtn->setMinimumHeight(30);
  topRow->addWidget(tab->openExportBtn);
  layout->addLayout(topRow);

  tab->currentPath = new MiddleElidedLabel("");
  tab->currentPath->setStyleSheet("QLabel { padding: 5px; font-weight: bold; }");
  layout->addWidget(tab->currentPath);

  tab->treeWidget = new DirTreeWidget();
  tab->treeWidget->setColumnCount(static_cast<int>(DirTreeItem::headerLabels().size()));
  tab->treeWidget->setHeaderLabels(DirTreeItem::headerLabels());
  tab->treeWidget->setAlternatingRowColors(true);
  tab->treeWidget->setRootIsDecorated(true);
  tab->treeWidget->setSortingEnabled(true);
  tab->treeWidget->sortByColumn(DirTreeItem::kSizeColumn, Qt::DescendingOrder);
  // Spares Qt from measuring every row of a large tree; it requires that all rows have the same
  // height.
  tab->treeWidget->setUniformRowHeights(true);
  tab->treeWidget->setItemDelegateForColumn(DirTreeItem::kPercentColumn, new PercentBarDelegate(tab->treeWidget));
  // The last column, Change, takes the room left; the bars get room of their own.
  tab->treeWidget->header()->resizeSection(DirTreeItem::kPercentColumn, kPercentColumnWidth);
  tab->treeWidget->setTextElideMode(Qt::ElideMiddle);
  // Lets the page's eventFilter see key presses before the tree handles them itself.
  tab->treeWidget->installEventFilter(tab);
  // Comes after the column count and labels are set, so the header already has its columns.
  addColumnMenu(tab->treeWidget->header());
  tab->setupTreeContextMenu();

  tab->lowerTabs = new QTabWidget();
  tab->treemap = new TreemapWidget();
  tab->lowerTabs->addTab(tab->treemap, "Treemap");
  tab->treemapByOnDisk = new QCheckBox("Treemap by space on disk");
  tab->lowerTabs->setCornerWidget(tab->treemapByOnDisk, Qt::TopRightCorner);
  // The treemap is the context object, so the connection ends when the treemap is destroyed.
  QObject::connect(tab->treemapByOnDisk, &QCheckBox::toggled, tab->treemap, [tab](bool onDisk) {
    tab->treemap->setMeasure(onDisk ? diskanalyzer::TreemapMeasure::OnDisk : diskanalyzer::TreemapMeasure::Size);
  });
  tab->largestFilesView = new LargestFilesView();
  tab->lowerTabs->addTab(tab->largestFilesView, "Largest files");
  tab->fileTypesView = new FileTypesView();
  tab->lowerTabs->addTab(tab->fileTypesView, "File types");
  tab->setupLargestFilesMenu();

  tab->viewSplitter = new QSplitter(Qt::Vertical);
  tab->viewSplitter->addWidget(tab->treeWidget);
  tab->viewSplitter->addWidget(tab->lowerTabs);
  tab->viewSplitter->setChildrenCollapsible(false);
  // In proportion, and each above its pane's minimum height, which would
  // otherwise win: the splitter scales them to the height it gets.
  tab->viewSplitter->setSizes({kTreeShare * 100, (100 - kTreeShare) * 100});
  // Keeps the split when the window is resized later. The sizes above are 6000 and 4000, so a
  // splitter 1000 pixels high gives about 600 to the tree and 400 to the lower tabs.
  tab->viewSplitter->setStretchFactor(0, kTreeShare);
  tab->viewSplitter->setStretchFactor(1, 100 - kTreeShare);
  layout->addWidget(tab->viewSplitter);

  tab->progressBar = new QProgressBar();
  // A range of 0 to 0 makes Qt draw a busy indicator, as the amount of work is not known
  // beforehand.
  tab->progressBar->setRange(0, 0);
  tab->progressBar->hide();
  layout->addWidget(tab->progressBar);

  layout->addSpacing(10);

  tab->statusLabel = new MiddleElidedLabel("Select a drive and click Analyze");
  tab->statusLabel->setAlignment(Qt::AlignCenter);
  tab->statusLabel->setStyleSheet("QLabel { padding: 10px; }");
  layout->addWidget(tab->statusLabel);

  tab->figuresLabel = new QLabel();
  tab->figuresLabel->setAlignment(Qt::AlignCenter);
  tab->figuresLabel->hide();
  layout->addWidget(tab->figuresLabel);

  // Shown once a run is over, when the figures are not.
  tab->spaceLabel = new QLabel();
  tab->spaceLabel->setAlignment(Qt::AlignCenter);
  tab->spaceLabel->setToolTip(diskanalyzer::kNotInAnalysisTip);
  tab->spaceLabel->hide();
  layout->addWidget(tab->spaceLabel);

  QObject::connect(tab->backBtn, &QPushButton::clicked, tab->backBtn, [tab] { tab->onBackClicked(); });
  QObject::connect(tab->analyzeBtn, &QPushButton::clicked, tab->analyzeBtn, [tab] { tab->onAnalyzeClicked(); });
  QObject::connect(tab->stopBtn, &QPushButton::clicked, tab->stopBtn, [tab] { tab->onStopClicked(); });
  // activated is emitted for the user's choices only. The setCurrentIndex calls in showDrives and
  // onFolderClicked therefore do not load a saved analysis through onDriveChosen.
  QObject::connect(tab->driveCombo, &QComboBox::activated, tab->driveCombo, [tab] { tab->onDriveChosen(); });
  // Without this policy Qt does not emit customContextMenuRequested.
  tab->driveCombo->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(tab->driveCombo, &QComboBox::customContextMenuRequested, tab->driveCombo,
                   [tab](const QPoint& position) { tab->showDriveMenu(position); });
  QObject::connect(tab->folderBtn, &QPushButton::clicked, tab->folderBtn, [tab] { tab->onFolderClicked(); });
  // The entries are enabled or disabled as the menu opens, so code that changes the result need
  // not keep them up to date. A tree can be there without statistics, which is why the two are
  // tested separately.
  QObject::connect(exportMenu, &QMenu::aboutToShow, exportMenu, [tab] {
    tab->exportTreeAction->setEnabled(tab->rootData != nullptr);
    tab->exportLargestFilesAction->setEnabled(tab->statistics != nullptr);
    tab->exportFileTypesAction->setEnabled(tab->statistics != nullptr);
  });
  QObject::connect(tab->exportTreeAction, &QAction::triggered, tab, [tab] { tab->exportTree(); });
  QObject::connect(tab->exportLargestFilesAction, &QAction::triggered, tab, [tab] { tab->exportLargestFiles(); });
  QObject::connect(tab->exportFileTypesAction, &QAction::triggered, tab, [tab] { tab->exportFileTypes(); });
  QObject::connect(tab->openExportBtn, &QPushButton::clicked, tab, [tab] { tab->onOpenExportClicked(); });
  QObject::connect(tab->treeWidget, &QTreeWidget::itemExpanded, tab->treeWidget,
                   [tab](QTreeWidgetItem* row) { tab->onRowExpanded(row); });
  QObject::connect(tab->treeWidget, &QTreeWidget::itemCollapsed, tab->treeWidget, [tab] { tab->fitFolderColumn(); });
  QObject::connect(tab->treeWidget, &QTreeWidget::itemDoubleClicked, tab->treeWidget,
                   [tab](QTreeWidgetItem* item, int /*column*/) { tab->onTreeItemActivated(item); });
  QObject::connect(tab->treemap, &TreemapWidget::directoryClicked, tab->treemap,
                   [tab](const DirInfo* dir) { tab->selectNode(*dir); });
  // The treemap's mark follows the tree's current row, however that row became current.
  QObject::connect(tab->treeWidget, &QTreeWidget::currentItemChanged, tab->treemap,
                   [tab](QTreeWidgetItem* row) { tab->treemap->setSelectedDirectory(dirOfRow(row)); });
  QObject::connect(tab->fileTypesView, &FileTypesView::typeClicked, tab->treemap,
                   [tab](const QString& extension) { tab->highlightType(extension.toStdString()); });
  QObject::connect(tab->treemap, &TreemapWidget::directoryActivated, tab->treemap,
                   [tab](const DirInfo* dir) { tab->onTreemapActivated(dir); });

  // Comes last because the listing reads the drive box, and the saved analysis it leads to fills
  // the tree, the lower views and the labels made above.
  tab->watchDrives();
  return tab;
}

// Replaces everything on display with another analysis. The old tree and comparison are held in
// local variables until the function returns, by which time renderTree has dealt with the rows
// that point into them. `fileStatistics` may be null, and the lower views then have nothing to
// show.
void DiskAnalyzerTab::showResult(std::shared_ptr<const DirInfo> root,
                                 std::shared_ptr<const diskanalyzer::FileStatistics> fileStatistics) {
  // The rows point into the tree shown so far: it must outlive them.
  std::shared_ptr<const DirInfo> previous = std::exchange(rootData, std::move(root));
  // The comparison points into the tree that goes; its rows go with it.
  std::shared_ptr<const ComparedAnalysis> previousComparison = std::exchange(comparison_, nullptr);
  // Taken away before the new rows are made, since it describes the tree that is going.
  treeWidget->comparison = nullptr;
  treeWidget->headerItem()->setToolTip(DirTreeItem::kChangeColumn, QString());
  // These marks are reset to those of a fresh run; showCachedResult and finishImport set theirs
  // after this call.
  shownTreeIsCached_ = false;
  shownExport_.clear();
  // A saved analysis still being loaded must not replace this result.
  cachedResultWanted_ = false;
  currentData = rootData.get();
  // Browsing begins anew at the root. The stack holds just that one entry, so there is nothing to
  // go back to.
  navigationStack.assign(1, currentData);
  backBtn->setEnabled(false);
  showCurrentPath();
  renderTree(currentData);
  treemap->setMarkedType(std::nullopt);  // another analysis, another list of types
  showStatistics(std::move(fileStatistics));
}

// The views receive plain pointers, and the `statistics` member keeps the object behind them
// alive. It must hold the new statistics for as long as the views show them.
void DiskAnalyzerTab::showStatistics(std::shared_ptr<const diskanalyzer::FileStatistics> fileStatistics) {
  statistics = std::move(fileStatistics);
  largestFilesView->showStatistics(statistics.get());
  fileTypesView->showStatistics(statistics.get());
  treemap->setFiles(statistics ? diskanalyzer::TreemapFiles(statistics->Largest.Sorted())
                               : diskanalyzer::TreemapFiles());
  // A mark that is still set is worked out again, because its directories came from the statistics
  // just replaced. When showResult calls, the mark has already been cleared.
  if (treemap->markedType()) highlightType(treemap->markedType()->extension);
}

// Marks the directories that hold files of this type in the treemap, or clears the mark when there
// are no statistics to find them in.
void DiskAnalyzerTab::highlightType(const std::string& extension) {
  if (!statistics) {
    treemap->setMarkedType(std::nullopt);
    return;
  }
  treemap->setMarkedType(TreemapWidget::MarkedType{extension, statistics->Types.DirectoriesOf(extension)});
}

// Loads the saved analysis of the selected entry. A load error, missing data or a cache that is no
// longer valid ends the task quietly and leaves the page as it was.
void DiskAnalyzerTab::loadCachedResults() {
  const std::string drive = driveCombo->currentText().toStdString();
  if (drive.empty()) return;
  // Lowered by showResult and showRunStarted, and tested again on the GUI thread just before the
  // loaded result would be shown.
  cachedResultWanted_ = true;
  startBackgroundTask([tab = QPointer<DiskAnalyzerTab>(this), drive, load = services_.loadAnalysis,
                       loadPrevious = services_.loadPrevious] {
    auto loaded = load(drive);
    if (!loaded) return;
    auto& cache = loaded.value().Cache;
    if (!cache.Data || !diskanalyzer::IsCacheValid(cache)) return;
    std::shared_ptr<const DirInfo> root = diskanalyzer::PrepareForShowing(std::move(cache.Data));
    const auto savedAt = cache.Timestamp;
    // Without statistics of this analysis the views ask for an analysis.
    std::shared_ptr<const diskanalyzer::FileStatistics> statistics;
    if (auto& kept = loaded.value().Statistics) {
      statistics = std::make_shared<const diskanalyzer::FileStatistics>(std::move(*kept));
    }
    // Comparing loads the previous analysis as well, so it stays on the background task.
    const auto compared = CompareWithPrevious(loadPrevious, drive, root);
    postToGui([&] {
      // Too late once the user has a newer result or a run: it would replace
      // that result, and with it the paths that Delete acts on.
      if (tab && tab->cachedResultWanted_) tab->showCachedResult(root, statistics, savedAt, compared);
    });
  });
}

void DiskAnalyzerTab::showCachedResult(std::shared_ptr<const DirInfo> root,
                                       std::shared_ptr<const diskanalyzer::FileStatistics> fileStatistics,
                                       std::chrono::system_clock::time_point savedAt,
                                       std::shared_ptr<const ComparedAnalysis> compared) {
  // Must come before the moves in the next call, which leave root and fileStatistics empty.
  const std::string unreadableNote = noteUnreadable(*root, fileStatistics.get());
  showResult(std::move(root), std::move(fileStatistics));
  // Only now, because showResult drops whatever comparison is set.
  showComparison(std::move(compared));
  shownTreeIsCached_ = true;
  // Ends the busy range of 0 to 0 left by the set-up or a run, so the bar is not still busy when
  // it is hidden.
  progressBar->setMaximum(100);
  progressBar->setValue(100);
  progressBar->hide();
  statusLabel->setText(QString::fromStdString("Loaded cached data (" + diskanalyzer::FormatCacheAge(savedAt) + "): " +
                                              diskanalyzer::FormatSize(rootData->Size) + " used" + unreadableNote));
}

void DiskAnalyzerTab::onAnalyzeClicked() {
  const std::string drive = driveCombo->currentText().toStdString();
  // A removal works on the tree on display, so no run may replace that tree until it is over.
  if (drive.empty() || removalInProgress_) return;
  run_.start(drive);
}

void DiskAnalyzerTab::showRunStarted(const std::string& drive) {
  // From here on a saved analysis that finishes loading is too late to be shown.
  cachedResultWanted_ = false;
  statusLabel->setText(QString::fromStdString("Analyzing " + drive + "..."));
  showRunning(true);
  progressBar->setRange(0, 0);
  progressBar->show();
  // Lets the page paint its new state before the run goes on. The buttons are switched first,
  // since the events handled here can include clicks.
  QCoreApplication::processEvents();
}

// Ends the running state and shows what came of the run. A stopped or failed run changes the
// status line only, so the earlier result stays on display. The status text is also returned to
// the run.
std::string DiskAnalyzerTab::showRunOutcome(RunOutcome outcome) {
  showRunning(false);
  if (!outcome.tree) {
    const std::string status =
        outcome.tree.error().IsCancelled() ? "Analysis stopped" : "Error: " + outcome.tree.error().Message();
    statusLabel->setText(QString::fromStdString(status));
    progressBar->hide();
    return status;
  }
  // Reads the statistics before they are moved into showResult.
  const std::string unreadableNote = noteUnreadable(*outcome.tree.value(), outcome.statistics.get());
  showResult(outcome.tree.value(), std::move(outcome.statistics));
  const std::string status = "Analysis complete in " + diskanalyzer::FormatElapsed(run_.elapsed()) + ": " +
                             diskanalyzer::FormatSize(rootData->Size) + " used" + unreadableNote +
                             diskanalyzer::FormatSourceNote(outcome.source);
  statusLabel->setText(QString::fromStdString(status));
  // Needs the new rootData, so it follows showResult. It shows the label again that was hidden
  // when the run started.
  showDriveSpace();
  progressBar->setMaximum(100);
  progressBar->setValue(100);
  progressBar->hide();
  return status;
}

// Prepares the tooltips for directories that could not be read and returns the note for the status
// line. Each tip has the node's path on its first line and the description below it. Without
// statistics the tips are just cleared and the note is empty.
std::string DiskAnalyzerTab::noteUnreadable(const DirInfo& root, const diskanalyzer::FileStatistics* fileStatistics) {
  // The old entries are keyed by nodes of the tree shown before and mean nothing for the next one.
  unreadableTips_.clear();
  if (fileStatistics == nullptr) return {};
  const auto& unreadable = fileStatistics->Unreadable;
  for (const auto& [node, directories] : diskanalyzer::UnreadableByNode(root, unreadable.Directories)) {
    unreadableTips_[node] = QString::fromStdString(node->Path + "\n" + diskanalyzer::DescribeUnreadable(directories));
  }
  return diskanalyzer::FormatUnreadableNote(unreadable.Count);
}

void DiskAnalyzerTab::onStopClicked() {
  // An accepted request disables the button, so it cannot be pressed again while the run winds
  // down. showRunOutcome reports the end, and the next run enables the button again.
  if (run_.stop()) stopBtn->setEnabled(false);
}

void DiskAnalyzerTab::onFolderClicked() {
  if (run_.running()) return;
  const std::string folder = services_.chooseFolder(this);
  if (folder.empty()) return;
  const QString text = QString::fromStdString(folder);
  // A folder already in the box is selected there and not added twice. A new one goes to the end:
  // in a box of three entries it gets index 3.
  int index = driveCombo->findText(text);
  if (index < 0) {
    driveCombo->addItem(text);
    index = driveCombo->count() - 1;
  }
  driveCombo->setCurrentIndex(index);
  // Kept folders are merged in by showDrives, so this one survives later listings even when it is
  // no longer selected.
  keepFolder(folder);
  // Reads the folder back from the box, so it has to be selected first.
  onAnalyzeClicked();
}

void DiskAnalyzerTab::showRunning(bool running) {
  analyzeBtn->setEnabled(!running);
  folderBtn->setEnabled(!running);
  openExportBtn->setEnabled(!running);
  stopBtn->setEnabled(running);
  figuresLabel->setVisible(running);
  // Hidden at the start but not shown again at the end, because showDriveSpace decides whether
  // there is a summary to show.
  if (running) spaceLabel->hide();
}

}  // namespace gui
