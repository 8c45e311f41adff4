// The Disk Analyzer page's analysis runs and the cached analysis shown at
// start, with the home directory pointed at a temporary folder. The relay's
// timing is tested on its own, on a clock the test moves
// (tests/analysisthreads).

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>
#include <filesystem>

#include "DiskAnalyzerFixture.h"
#include "PrivateHome.h"
#include "TempDir.h"
#include "TestClasses.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/UnreadableDirectories.h"
#include "diskanalyzer/Cache.h"
#include "platform/Path.h"

using diskanalyzer::DirInfo;
using guitest::DirSpec;

namespace {

// Every list of children in decreasing size order, all the way down.
bool largestFirstThroughout(const DirInfo& dir) {
  // Comparing neighbours is enough to prove the whole list ordered. Equal sizes pass, so this says
  // nothing about how ties are broken, and a directory without children returns true, which ends
  // the recursion.
  for (std::size_t i = 0; i < dir.Children.size(); ++i) {
    if (i > 0 && dir.Children[i - 1]->Size < dir.Children[i]->Size) return false;
    if (!largestFirstThroughout(*dir.Children[i])) return false;
  }
  return true;
}

// Capture 1 is the whole duration, 2 to 4 are its hours, minutes and fraction, and 5 is the
// formatted size, which callers read by that number. A new group placed before the size would
// shift it. The closing "$" has to stay the last character, because the failed-save test chops it
// off to append its own ending.
QString completionPattern() { return "^Analysis complete in (0s|\\d+ms|(\\d+h)?(\\d+m)?\\d+(\\.\\d+)?s): (.+) used$"; }

}  // namespace

// Each test builds a page with guitest::newTab, on a FakeWorld or on real services with some calls
// replaced, then drives it by clicks. Analyses, saves and cache loads run as background tasks and
// report back through the event loop. So a check of the final state first waits for the tasks and
// then processes events, or polls with QTRY. Gates hold a task at a chosen point, which makes an
// otherwise random order of events repeatable. The private home is shared by the tests, so what
// one leaves in the cache folder must be cleared before the next.
class DiskAnalyzerRunTest : public QObject {
  Q_OBJECT

 private slots:
  // One private home serves the whole class. It must exist before the first page is built, since
  // the cache is read from and written to a folder under it.
  void initTestCase() { home_ = std::make_unique<guitest::PrivateHome>(); }
  void cleanupTestCase() { home_.reset(); }

  // Without this, a page could start with the analysis an earlier test saved. It also removes the
  // plain file that the failed-save test puts in the folder's place; remove_all accepts a file, a
  // folder or nothing there at all.
  void init() { std::filesystem::remove_all(*home_ / ".tarnwick"); }

  // A save still running here could write into the cache folder while the next init() deletes it,
  // or leave a file for the next test to load.
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }

  // Widgets are looked up by their index in the layouts, so this pins their order as well as their
  // texts. Inserting a widget moves the indexes after it.
  void constructionBuildsThePage() {
    guitest::FakeWorld world;
    world.drives = {"C:\\", "D:\\", "F:\\"};
    auto tab = guitest::newTab(world.services());

    auto* layout = qobject_cast<QVBoxLayout*>(tab->layout());
    QVERIFY(layout != nullptr);
    auto* topRow = qobject_cast<QHBoxLayout*>(layout->itemAt(0)->layout());
    QVERIFY(topRow != nullptr);
    QCOMPARE(qobject_cast<QLabel*>(topRow->itemAt(0)->widget())->text(), "Select Drive:");
    QCOMPARE(topRow->itemAt(1)->widget(), tab->driveCombo);
    QCOMPARE(topRow->itemAt(2)->widget(), tab->folderBtn);
    QCOMPARE(topRow->itemAt(3)->widget(), tab->analyzeBtn);
    QCOMPARE(topRow->itemAt(4)->widget(), tab->stopBtn);
    QCOMPARE(topRow->itemAt(5)->widget(), tab->backBtn);
    // The stretch takes an index of its own, so the two export buttons are items 7 and 8.
    QVERIFY(topRow->itemAt(6)->spacerItem() != nullptr);
    QCOMPARE(topRow->itemAt(7)->widget(), tab->exportBtn);
    QCOMPARE(topRow->itemAt(8)->widget(), tab->openExportBtn);
    QCOMPARE(tab->exportBtn->text(), QString::fromUtf8("Export\u2026"));
    QCOMPARE(tab->exportBtn->menu()->actions(),
             QList<QAction*>({tab->exportTreeAction, tab->exportLargestFilesAction, tab->exportFileTypesAction}));
    QCOMPARE(tab->exportTreeAction->text(), QString::fromUtf8("Directory tree\u2026"));
    QCOMPARE(tab->exportLargestFilesAction->text(), QString::fromUtf8("Largest files\u2026"));
    QCOMPARE(tab->exportFileTypesAction->text(), QString::fromUtf8("File types\u2026"));
    QCOMPARE(tab->openExportBtn->text(), QString::fromUtf8("Open export\u2026"));
    QCOMPARE(layout->itemAt(1)->widget(), tab->currentPath);
    QCOMPARE(layout->itemAt(2)->widget(), tab->viewSplitter);
    QCOMPARE(tab->viewSplitter->widget(0), tab->treeWidget);
    QCOMPARE(tab->viewSplitter->widget(1), tab->lowerTabs);
    QCOMPARE(tab->lowerTabs->widget(0), tab->treemap);
    QCOMPARE(layout->itemAt(3)->widget(), tab->progressBar);
    QCOMPARE(layout->itemAt(4)->spacerItem()->sizeHint().height(), 10);
    QCOMPARE(layout->itemAt(5)->widget(), tab->statusLabel);
    QCOMPARE(layout->itemAt(6)->widget(), tab->figuresLabel);
    QCOMPARE(layout->itemAt(7)->widget(), tab->spaceLabel);

    QCOMPARE(tab->driveCombo->count(), 3);
    QCOMPARE(tab->driveCombo->itemText(2), "F:\\");
    QCOMPARE(tab->driveCombo->currentText(), "C:\\");
    QCOMPARE(tab->driveCombo->minimumWidth(), 100);
    QCOMPARE(tab->analyzeBtn->text(), "Analyze");
    QCOMPARE(tab->analyzeBtn->minimumSize(), QSize(100, 30));
    QVERIFY(tab->analyzeBtn->isEnabled());
    QCOMPARE(tab->folderBtn->text(), QString::fromUtf8("Folder\u2026"));
    QVERIFY(tab->folderBtn->isEnabled());
    QCOMPARE(tab->stopBtn->text(), "Stop");
    QVERIFY(!tab->stopBtn->isEnabled());
    // isHidden() tells the widget's own state, whereas isVisible() would also be false when just
    // the page around it is not shown.
    QVERIFY(tab->figuresLabel->isHidden());
    QCOMPARE(tab->backBtn->text(), QString::fromUtf8("\u2190 Back"));
    QCOMPARE(tab->backBtn->minimumSize(), QSize(80, 30));
    QVERIFY(!tab->backBtn->isEnabled());
    QCOMPARE(tab->currentPath->text(), "");
    QCOMPARE(tab->currentPath->styleSheet(), "QLabel { padding: 5px; font-weight: bold; }");
    QCOMPARE(tab->treeWidget->columnCount(), 5);
    QCOMPARE(tab->treeWidget->headerItem()->text(0), "Folder");
    QCOMPARE(tab->treeWidget->headerItem()->text(1), "Size");
    QCOMPARE(tab->treeWidget->headerItem()->text(2), "On disk");
    QCOMPARE(tab->treeWidget->headerItem()->text(3), "Percent");
    QCOMPARE(tab->treeWidget->headerItem()->text(4), "Change");
    QVERIFY(tab->treeWidget->alternatingRowColors());
    QVERIFY(tab->treeWidget->rootIsDecorated());
    QVERIFY(tab->treeWidget->isSortingEnabled());
    QCOMPARE(tab->treeWidget->sortColumn(), 1);
    QCOMPARE(tab->treeWidget->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(tab->treeWidget->uniformRowHeights());
    QCOMPARE(tab->treeWidget->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(tab->treeWidget->topLevelItemCount(), 0);
    QVERIFY(tab->progressBar->isHidden());
    QCOMPARE(tab->progressBar->minimum(), 0);
    // A range of 0 to 0 makes QProgressBar a busy indicator without a percentage. A completed run
    // or a loaded cache changes the maximum to 100, which later tests use to tell the two states
    // apart.
    QCOMPARE(tab->progressBar->maximum(), 0);
    QCOMPARE(tab->statusLabel->text(), "Select a drive and click Analyze");
    QCOMPARE(tab->statusLabel->alignment(), Qt::AlignCenter);
    QCOMPARE(tab->statusLabel->styleSheet(), "QLabel { padding: 10px; }");
    QVERIFY(tab->rootData == nullptr && tab->currentData == nullptr && tab->navigationStack.empty());
  }

  // The expected list comes from the same function the real services rely on, so the test holds on
  // a machine with whatever drives it has.
  void realDrivesAreListedInOrder() {
    auto services = gui::DiskAnalyzerServices::Real();
    // The real service would start programs; the replacement reports success and starts none.
    services.launch = [](const platform::Command&) { return true; };
    auto tab = guitest::newTab(services);
    QStringList expected;
    for (const std::string& drive : diskanalyzer::GetAvailableDrives()) expected.append(QString::fromStdString(drive));
    QStringList listed;
    for (int i = 0; i < tab->driveCombo->count(); ++i) listed.append(tab->driveCombo->itemText(i));
    QCOMPARE(listed, expected);
    // An empty combo box has the current index -1, so a machine that lists no drive passes too.
    QCOMPARE(tab->driveCombo->currentIndex(), expected.isEmpty() ? -1 : 0);
  }

  // With an empty combo box the click must end before the page changes state: the first text
  // stays, the button stays enabled and the count of analyses stays at 0.
  void noDriveMeansNothingToAnalyze() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    tab->analyzeBtn->click();
    QCOMPARE(tab->statusLabel->text(), "Select a drive and click Analyze");
    QVERIFY(tab->analyzeBtn->isEnabled());
    QCOMPARE(world.analyses.load(), 0);
  }

  // Runs the real analysis and the real save over a small folder posing as a drive. The sizes add
  // up to 5000 for big, 100 each for alpha and small, and 50 for the file at the top, so 5250 in
  // all. alpha and small are equal on purpose, to show how ties are ordered.
  void realRunMeasuresRendersAndSavesLargestFirst() {
    testsupport::TempDir drive;
    drive.WriteFile("big/a.bin", std::string(3000, 'a'));
    drive.WriteFile("big/deeper/b.bin", std::string(2000, 'b'));
    drive.WriteFile("small/c.bin", std::string(100, 'c'));
    drive.WriteFile("alpha/d.bin", std::string(100, 'd'));
    drive.MakeDirectory("empty");
    drive.WriteFile("top.bin", std::string(50, 't'));
    const std::int64_t total = 3000 + 2000 + 100 + 100 + 50;

    auto services = gui::DiskAnalyzerServices::Real();
    // The lambda holds a reference to the folder, which is declared before the page and so
    // outlives it.
    services.listDrives = [&] { return std::vector<std::string>{drive.path()}; };
    services.launch = [](const platform::Command&) { return true; };
    auto tab = guitest::newTab(services);
    QVERIFY(guitest::waitForBackgroundTasks());  // nothing cached yet

    QTest::mouseClick(tab->analyzeBtn, Qt::LeftButton);
    // No event has been processed since the click, so this text must be set by the click itself
    // and not by a report from the analysis.
    QCOMPARE(tab->statusLabel->text(), QString::fromStdString("Analyzing " + drive.path() + "..."));
    QVERIFY(!tab->analyzeBtn->isEnabled());

    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    const QRegularExpressionMatch match = QRegularExpression(completionPattern()).match(tab->statusLabel->text());
    QVERIFY2(match.hasMatch(), qPrintable(tab->statusLabel->text()));
    // Capture 5 is the size. It includes top.bin, which lies directly in the root and has no row
    // of its own.
    QCOMPARE(match.captured(5), QString::fromStdString(diskanalyzer::FormatSize(total)));
    QVERIFY(tab->analyzeBtn->isEnabled());
    QVERIFY(tab->progressBar->isHidden());
    QCOMPARE(tab->progressBar->maximum(), 100);
    QCOMPARE(tab->progressBar->value(), 100);
    QCOMPARE(tab->currentPath->text(), QString::fromStdString(drive.path()));
    QVERIFY(!tab->backBtn->isEnabled());

    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    QVERIFY(top != nullptr);
    // Equal sizes stay in name order; the empty directory is not there.
    QCOMPARE(guitest::childTexts(top, 0), QStringList({"big", "alpha", "small"}));
    top->child(0)->setExpanded(true);
    // big holds a file and a folder, but rows stand for folders, so deeper is the one child.
    QCOMPARE(top->child(0)->childCount(), 1);

    QVERIFY(guitest::waitForBackgroundTasks());  // the save
    // Reading the file back checks the save itself. Waiting for the tasks first matters, as the
    // completion text can appear before the save has ended.
    auto saved = diskanalyzer::LoadCache(drive.path());
    QVERIFY2(saved.ok(), saved.ok() ? "" : saved.error().Message().c_str());
    QVERIFY(saved.value().Data != nullptr);
    QCOMPARE(saved.value().Data->Size, total);
    QVERIFY(largestFirstThroughout(*saved.value().Data));
    // big, alpha and small: the empty folder is left out of the saved tree as well, and top.bin
    // counts in the root's size without being a child.
    QCOMPARE(saved.value().Data->Children.size(), std::size_t{3});
    QCOMPARE(saved.value().Data->Children[0]->Path, tab->rootData->Children[0]->Path);
  }

  void statusShowsTheDriveAtOnceAndNoScanningTextAfterTheEnd() {
    guitest::FakeWorld world;
    world.drives = {"R:\\"};
    guitest::Gate gate;
    world.analyze = [&](const std::string& root, int depth,
                        const diskanalyzer::ProgressCallback& progress) -> platform::Result<std::unique_ptr<DirInfo>> {
      // The page has to ask for a depth of 255. With another value the run fails, and the waits
      // for the status below time out.
      if (depth != 255) return platform::Error("wrong depth");
      progress(root, 0);
      // Holding the analysis right after its first report keeps the "Scanning" text on show long
      // enough to be checked.
      gate.wait();
      progress(root + "last", 0);  // shown or dropped by the end, as time has it
      return guitest::makeDirTree({root, 1234, {}});
    };
    auto tab = guitest::newTab(world.services());
    // A failed check returns from the test at once. The guard is declared last and so runs first,
    // letting the analysis finish while the gate and the page it refers to still exist.
    auto release = qScopeGuard([&] {
      gate.open();
      guitest::waitForBackgroundTasks();
    });
    tab->analyzeBtn->click();
    QCOMPARE(tab->statusLabel->text(), "Analyzing R:\\...");
    // The first path needs no tick: it is the root's own report.
    QTRY_COMPARE(tab->statusLabel->text(), "Scanning: R:\\");
    gate.open();
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    // A progress report that was still queued is delivered here, so one that overwrote the
    // completion text would be caught by the next check.
    QVERIFY(guitest::waitForBackgroundTasks());
    QCoreApplication::processEvents();
    QVERIFY2(QRegularExpression(completionPattern()).match(tab->statusLabel->text()).hasMatch(),
             qPrintable(tab->statusLabel->text()));
    // 1234 / 1024 is 1.205, shown with two decimals as 1.21.
    QVERIFY(tab->statusLabel->text().endsWith(": 1.21 KB used"));
  }

  // Cut off, a save could leave the tree of one analysis beside the
  // statistics of another: a close waits for it, and says so.
  void closingTheWindowDuringASaveClosesItOnceSaved() {
    guitest::FakeWorld world;
    world.drives = {"X:\\"};
    world.analyze = [](const std::string& root, int,
                       const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      return guitest::makeDirTree({root, 5, {}});
    };
    guitest::Gate saveGate;
    // Atomic because the save sets them in a background task while the test reads them on the GUI
    // thread.
    std::atomic<bool> saving{false};
    std::atomic<bool> saved{false};
    auto services = world.services();
    services.saveAnalysis = [&](const std::string&, const DirInfo*, const diskanalyzer::FileStatistics&,
                                diskanalyzer::Generation) -> platform::MaybeError {
      saving = true;
      saveGate.wait();
      saved = true;
      return std::nullopt;
    };
    auto tab = guitest::newTab(services);
    auto release = qScopeGuard([&] { saveGate.open(); });
    // The page must be shown, or the isVisible() checks below would be meaningless.
    tab->show();
    tab->analyzeBtn->click();
    // Closing earlier might meet the analysis and not the save, which is the case under test.
    QTRY_VERIFY(saving.load());

    // close() returns false when the widget refuses the close event. The window stays open with
    // the notice, and the request is kept for later.
    QVERIFY(!tab->close());
    QCOMPARE(tab->statusLabel->text(), gui::kSavingBeforeClosing);
    QVERIFY(tab->isVisible());
    saveGate.open();
    // Nobody calls close() again: the end of the save has to carry out the earlier request. As
    // saved is set after the gate opens, it also shows that the window did not go before the save
    // was through.
    QTRY_VERIFY(!tab->isVisible());
    QVERIFY(saved.load());
  }

  // The count ends the completion status; each reason is on the row of the
  // shown directory it lies in, the deepest one there is. The analysis saved
  // and shown again at the next start says the same.
  void unreadableFoldersAreCountedAndNamedOnTheirRows() {
    const auto join = [](const std::string& parent, const std::string& name) {
      return platform::JoinPath(parent, name);
    };
    const std::string root = "drive", a = join(root, "a"), b = join(a, "b");
    guitest::FakeWorld world;
    world.drives = {root};
    world.controlledAnalyze = [&](const std::string&, int, const diskanalyzer::ProgressCallback&,
                                  const diskanalyzer::AnalysisControl& control,
                                  diskanalyzer::FileStatistics*) -> platform::Result<std::unique_ptr<DirInfo>> {
      // Each folder is placed to land on a different row. a/locked lies in a; a/b/c/gone lies in
      // b, because c is not in the tree; x lies in the root.
      control.unreadable->Add(join(a, "locked"), "open a/locked: denied");
      control.unreadable->Add(join(join(b, "c"), "gone"), "open a/b/c/gone: not found");
      control.unreadable->Add(join(root, "x"), "open x: denied");
      // ab begins with the same letter as a but is its sibling. Its row must carry no reason,
      // which a plain comparison of path beginnings would get wrong.
      return guitest::makeDirTree({root, 30, {{a, 20, {{b, 20, {}}}}, {join(root, "ab"), 10, {}}}});
    };
    // Used for the fresh result and for the loaded one, so both are held to the same texts. A
    // failed check in here returns from the lambda alone, hence the test for failure after the
    // first use.
    const auto expectNoted = [&](gui::DiskAnalyzerTab& tab) {
      QVERIFY2(tab.statusLabel->text().endsWith(" used; 3 folders could not be read"),
               qPrintable(tab.statusLabel->text()));
      QTreeWidgetItem* top = tab.treeWidget->topLevelItem(0);
      QCOMPARE(top->toolTip(0), QString::fromStdString(root + "\nCould not be read:\nopen x: denied"));
      QCOMPARE(guitest::childTexts(top, 0), QStringList({"a", "ab"}));
      top->child(0)->setExpanded(true);
      QCOMPARE(top->child(0)->toolTip(0), QString::fromStdString(a + "\nCould not be read:\nopen a/locked: denied"));
      QCOMPARE(top->child(0)->child(0)->toolTip(0),
               QString::fromStdString(b + "\nCould not be read:\nopen a/b/c/gone: not found"));
      QCOMPARE(top->child(1)->toolTip(0), QString::fromStdString(join(root, "ab")));
    };
    {
      auto tab = guitest::newTab(world.services());
      tab->analyzeBtn->click();
      QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
      expectNoted(*tab);
      // The second page reads what this one saves, so the save must be finished and must not have
      // been reported as failed.
      QVERIFY(guitest::waitForBackgroundTasks());
      QCoreApplication::processEvents();
      QVERIFY2(!tab->statusLabel->text().contains("not saved"), qPrintable(tab->statusLabel->text()));
    }
    if (QTest::currentTestFailed()) return;

    // Set only now, so that the second page reads the analysis back from the cache file. The
    // services are asked for anew to pick it up.
    world.loadAnalysis = guitest::realLoader();
    auto loaded = guitest::newTab(world.services());
    QVERIFY(guitest::waitForBackgroundTasks());
    QCoreApplication::processEvents();
    QVERIFY2(loaded->statusLabel->text().startsWith("Loaded cached data"), qPrintable(loaded->statusLabel->text()));
    expectNoted(*loaded);
  }

  void failedRunShowsTheErrorAndKeepsTheTree() {
    guitest::FakeWorld world;
    world.drives = {"X:\\"};
    world.analyze = [](const std::string&, int,
                       const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      // Wrap puts the context before the cause, which gives "analysis failed: disk gone" in the
      // status.
      return platform::Error::Wrap("analysis failed", platform::Error("disk gone"));
    };
    auto tab = guitest::newTab(world.services());
    std::shared_ptr<const DirInfo> shown = guitest::makeDirTree({"X:\\", 10, {{"X:\\a", 10, {}}}});
    tab->showResult(shown);

    tab->analyzeBtn->click();
    QTRY_COMPARE(tab->statusLabel->text(), "Error: analysis failed: disk gone");
    QVERIFY(tab->analyzeBtn->isEnabled());
    QVERIFY(tab->progressBar->isHidden());
    // A failed run leaves the bar in its busy range, unlike a completed one, which sets 100.
    QCOMPARE(tab->progressBar->maximum(), 0);
    QCOMPARE(tab->rootData, shown);
    // The root and its one child: the tree shown before the run is untouched.
    QCOMPARE(guitest::allRows(tab->treeWidget).size(), std::size_t{2});
    QVERIFY(guitest::waitForBackgroundTasks());
    // A failed run has nothing to save, and an earlier cached analysis must not be replaced by it.
    QVERIFY(!QFile::exists(QString::fromStdString(diskanalyzer::GetCachePath("X:\\").value())));
  }

  // The two folders differ in content, 5 bytes against none, so the status, the analysed path and
  // the cache files each tell which drive was used.
  void runKeepsItsDriveWhenTheSelectionChanges() {
    testsupport::TempDir first;
    testsupport::TempDir second;
    first.WriteFile("f.bin", "12345");
    guitest::FakeWorld world;
    world.drives = {first.path(), second.path()};
    guitest::Gate gate;
    std::string analysed;
    world.analyze = [&](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress) {
      analysed = root;
      gate.wait();
      return diskanalyzer::AnalyzeDisk(root, depth, progress);
    };
    auto tab = guitest::newTab(world.services());
    tab->analyzeBtn->click();
    QVERIFY(!tab->analyzeBtn->isEnabled());  // no second click while it runs
    // A child of a page that is not shown is never visible, so the second half lets the check pass
    // in that case.
    QVERIFY(tab->progressBar->isVisible() || !tab->isVisible());
    QCOMPARE(tab->progressBar->maximum(), 0);
    // The selection changes while the gate holds the run. The drive for the result and for the
    // save must be the one taken at the click.
    tab->driveCombo->setCurrentIndex(1);
    gate.open();

    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    QVERIFY(tab->statusLabel->text().endsWith(": 5 B used"));
    QVERIFY(guitest::waitForBackgroundTasks());
    // analysed is a plain string written by the background task, so it is read only after the
    // tasks have ended.
    QCOMPARE(analysed, first.path());
    QVERIFY(diskanalyzer::LoadCache(first.path()).ok());
    QVERIFY(!diskanalyzer::LoadCache(second.path()).ok());
  }

  void aSecondStartDuringARunDoesNothing() {
    guitest::FakeWorld world;
    world.drives = {"O:\\"};
    guitest::Gate gate;
    world.analyze = [&](const std::string& root, int,
                        const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      gate.wait();
      return guitest::makeDirTree({root, 111, {}});
    };
    auto tab = guitest::newTab(world.services());
    auto release = qScopeGuard([&] {  // a failed check must not leave the run waiting
      gate.open();
      guitest::waitForBackgroundTasks();
    });
    tab->showResult(guitest::makeDirTree({"O:\\", 1, {}}));
    tab->analyzeBtn->click();
    // Called directly because the disabled button would swallow a click; the refusal has to come
    // from the page's own check.
    tab->onAnalyzeClicked();
    tab->reanalyzeCurrentDirectory();  // as a deletion would
    QCOMPARE(tab->statusLabel->text(), "Analyzing O:\\...");
    QVERIFY(!tab->analyzeBtn->isEnabled());
    gate.open();
    // 111 B is the run's result, as against the 1 B tree put there beforehand.
    QTRY_VERIFY(tab->statusLabel->text().endsWith(": 111 B used"));
    QVERIFY(tab->analyzeBtn->isEnabled());
    QVERIFY(guitest::waitForBackgroundTasks());
    QCOMPARE(world.analyses.load(), 1);

    // Once it has finished, the next one starts.
    tab->onAnalyzeClicked();
    QVERIFY(!tab->analyzeBtn->isEnabled());
    QVERIFY(guitest::waitForBackgroundTasks());
    QCOMPARE(world.analyses.load(), 2);
  }

  // The first drive's cached analysis loads slowly; meanwhile the user
  // analyses the second drive. The cached tree must not replace that result,
  // or Delete would act on the other drive's paths.
  void aLateCachedAnalysisNeverReplacesANewerResult_data() {
    // True lets the cached tree arrive while the run waits at its gate, false lets it arrive once
    // the run's result is on show.
    QTest::addColumn<bool>("runStillGoing");
    QTest::newRow("cache loaded while the run is going") << true;
    QTest::newRow("cache loaded after the run has finished") << false;
  }
  void aLateCachedAnalysisNeverReplacesANewerResult() {
    QFETCH(bool, runStillGoing);
    guitest::FakeWorld world;
    world.drives = {"C:\\", "D:\\"};
    guitest::Gate cacheGate;
    guitest::Gate runGate;
    // The page asks for the first drive's analysis as it starts, so this load is already under way
    // when the second drive is chosen.
    world.loadAnalysis = [&](const std::string& drive) -> platform::Result<diskanalyzer::SavedAnalysis> {
      cacheGate.wait();
      diskanalyzer::SavedAnalysis record;
      record.Cache.Timestamp = std::chrono::system_clock::now();
      record.Cache.DrivePath = drive;
      record.Cache.Data = guitest::makeDirTree({drive, 400, {{drive + "cached", 400, {}}}});
      return record;
    };
    world.analyze = [&](const std::string& root, int,
                        const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      runGate.wait();
      return guitest::makeDirTree({root, 5, {{root + "measured", 5, {}}}});
    };
    auto tab = guitest::newTab(world.services());
    auto release = qScopeGuard([&] {
      cacheGate.open();
      runGate.open();
      guitest::waitForBackgroundTasks();
    });
    tab->driveCombo->setCurrentIndex(1);
    tab->analyzeBtn->click();
    if (runStillGoing) {
      cacheGate.open();
      // The loading task ends once its step has run; the run's two tasks wait at the gate.
      QTRY_COMPARE(gui::runningBackgroundTasks(), 2);
      QCoreApplication::processEvents();
      // The cached tree has been dropped, not merely delayed: the page stays empty and keeps the
      // text of the run.
      QVERIFY(tab->rootData == nullptr);
      QCOMPARE(tab->treeWidget->topLevelItemCount(), 0);
      QCOMPARE(tab->statusLabel->text(), "Analyzing D:\\...");
      runGate.open();
    } else {
      runGate.open();
      QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
      // Opened only after the completion text is up, so the load is sure to be the later of the
      // two.
      cacheGate.open();
    }
    QVERIFY(guitest::waitForBackgroundTasks());
    QCoreApplication::processEvents();
    QCOMPARE(tab->rootData->Path, std::string("D:\\"));
    QCOMPARE(guitest::childTexts(tab->treeWidget->topLevelItem(0), 0), QStringList({"measured"}));
    QVERIFY2(tab->statusLabel->text().startsWith("Analysis complete"), qPrintable(tab->statusLabel->text()));
  }

  void aFailedSaveIsReportedAfterTheCompletionText() {
    // With a plain file under that name the cache folder cannot be created, so the save fails
    // while the analysis succeeds.
    home_->dir().WriteFile(".tarnwick", "a file where the cache folder belongs");
    guitest::FakeWorld world;
    world.drives = {"S:\\"};
    world.analyze = [](const std::string& root, int,
                       const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      return guitest::makeDirTree({root, 5, {}});
    };
    auto tab = guitest::newTab(world.services());
    tab->analyzeBtn->click();
    QVERIFY(guitest::waitForBackgroundTasks());  // the report is posted before the task ends
    QCoreApplication::processEvents();

    const QString status = tab->statusLabel->text();
    QString pattern = completionPattern();
    // The completion text is now followed by more, so the end anchor has to go before the new
    // ending is added.
    pattern.chop(1);  // "$"
    const QRegularExpressionMatch match =
        QRegularExpression(pattern + "; the cache was not saved: (.*\\.tarnwick.*)$").match(status);
    QVERIFY2(match.hasMatch(), qPrintable(status));
    QCOMPARE(match.captured(5), "5 B");
    QVERIFY(tab->analyzeBtn->isEnabled());
    // A failed save costs the cache alone; the result stays on show.
    QCOMPARE(tab->rootData->Size, 5);
  }

  void cachedAnalysisAtStart_data() {
    QTest::addColumn<QString>("file");  // of C:\, the first drive, unless noted
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("status");
    // The child's path as this platform joins it, as a JSON string's text.
    const QString child = QString::fromStdString(platform::JoinPath("C:\\", "temp22")).replace("\\", "\\\\");
    const QString tree =
        "\"data\": {\"path\": \"C:\\\\\", \"size\": 400, \"children\": ["
        "{\"path\": \"" +
        child + "\", \"size\": 400, \"children\": []}]}";
    // The stamp is made when the rows are built, so the age has grown a little by the time a row
    // runs. 23 h 59 min leaves a minute to spare, and exactly 24 h is over the limit by then.
    auto stamped = [](qint64 secondsAgo) {
      return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate);
    };
    // 23 * 3600 + 59 * 60 is 86340 seconds, 60 short of a day. The age is cut down to full hours,
    // so it reads 23 and not 24.
    QTest::newRow("23 h 59 min old is shown")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", %2}").arg(stamped(23 * 3600 + 59 * 60), tree)
        << "C:\\" << true << "Loaded cached data (23 hours ago): 400 B used";
    QTest::newRow("5 minutes old")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", %2}").arg(stamped(5 * 60), tree) << "C:\\"
        << true << "Loaded cached data (5 minutes ago): 400 B used";
    QTest::newRow("24 h old is not")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", %2}").arg(stamped(24 * 3600), tree) << "C:\\"
        << false << "";
    QTest::newRow("null data is ignored")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", \"data\": null}").arg(stamped(60)) << "C:\\"
        << false << "";
    // The text ends in the middle of the "size" key, as a write that was broken off would leave
    // it.
    QTest::newRow("cut off is ignored")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", \"data\": {\"path\": \"C:\\\\\", \"si")
               .arg(stamped(60))
        << "C:\\" << false << "";
    QTest::newRow("another drive's is never looked at")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"D:\\\\\", %2}").arg(stamped(60), tree) << "D:\\" << false
        << "";
  }
  void cachedAnalysisAtStart() {
    QFETCH(QString, file);
    QFETCH(QString, drive);
    QFETCH(bool, shown);
    QFETCH(QString, status);
    // The file must be in place before the page is built, since the load starts with the page.
    QFile cache(QString::fromStdString(diskanalyzer::GetCachePath(drive.toStdString()).value()));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write(file.toUtf8() + "\n");
    cache.close();

    guitest::FakeWorld world;
    world.drives = {"C:\\", "D:\\"};
    world.loadAnalysis = guitest::realLoader();
    auto tab = guitest::newTab(world.services());
    QVERIFY(guitest::waitForBackgroundTasks());
    QCoreApplication::processEvents();

    if (!shown) {
      QCOMPARE(tab->statusLabel->text(), "Select a drive and click Analyze");
      QCOMPARE(tab->treeWidget->topLevelItemCount(), 0);
      QVERIFY(tab->rootData == nullptr);
      // Choosing the other drive loads nothing either.
      tab->driveCombo->setCurrentIndex(1);
      QVERIFY(guitest::waitForBackgroundTasks());
      QCoreApplication::processEvents();
      QVERIFY(tab->rootData == nullptr);
      return;
    }
    QCOMPARE(tab->statusLabel->text(), status);
    QCOMPARE(tab->currentPath->text(), "C:\\");
    QVERIFY(!tab->backBtn->isEnabled());
    QVERIFY(tab->progressBar->isHidden());
    QCOMPARE(tab->progressBar->maximum(), 100);
    QCOMPARE(tab->progressBar->value(), 100);
    // The stack holds the root alone, so there is nowhere to go back to and Back stays disabled.
    QCOMPARE(tab->navigationStack, std::vector<const DirInfo*>{tab->rootData.get()});
    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    QCOMPARE(top->text(0), "C:\\");
    QCOMPARE(guitest::childTexts(top, 0), QStringList({"temp22"}));
    // The loaded tree is linked up again.
    QVERIFY(tab->rootData->Parent == nullptr);
    // The file stores no parent, so the loader has to set the link from each child to its
    // directory.
    QVERIFY(tab->rootData->Children[0]->Parent == tab->rootData.get());
  }

 private:
  // A pointer, so that the home can be made in initTestCase() and taken down in cleanupTestCase()
  // and not with the test object.
  std::unique_ptr<guitest::PrivateHome> home_;
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerRunTest)
#include "DiskAnalyzerRunTest.moc"
