// The controls around a Disk Analyzer run: Stop, the live figures and the
// choice of any folder, with the home directory pointed at a temporary
// folder and a clock that moves only when the test moves it.

#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <filesystem>
#include <thread>

#include "DiskAnalyzerFixture.h"
#include "PrivateHome.h"
#include "TempDir.h"
#include "TestClasses.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/Cache.h"

using diskanalyzer::DirInfo;

namespace {

using AnalysisResult = platform::Result<std::unique_ptr<DirInfo>>;

QString q(const std::string& text) { return QString::fromStdString(text); }

// Looks only for the file and does not read it, which is enough to show whether a run was saved.
bool cacheExists(const std::string& drive) { return QFile::exists(q(diskanalyzer::GetCachePath(drive).value())); }

// Waits, on the analysing thread, until the run is asked to stop.
void waitForStop(const diskanalyzer::AnalysisControl& control) {
  while (!control.stop->load()) std::this_thread::yield();
}

}  // namespace

// The tests click the page's buttons on their own thread while an analyse hook, set by each test
// in a fake world, does the run on another. Hooks either make up a tree or pass the call to the
// real analysis, and they wait for the stop flag or a gate so that a run is still going when the
// page is checked. Results reach the page through the event loop, hence the polling checks. Caches
// land in a private home shared by the whole class and cleared before each test.
class DiskAnalyzerRunControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { home_ = std::make_unique<guitest::PrivateHome>(); }
  void cleanupTestCase() { home_.reset(); }
  // Caches left by an earlier test or data row would make cacheExists true too early. Removing a
  // folder that is not there is no error.
  void init() { std::filesystem::remove_all(*home_ / ".tarnwick"); }
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }

  // However the analysis answers a stop, the run ends stopped: the tree shown
  // before stays and nothing is saved.
  void stopEndsTheRunAndKeepsTheShownTree_data() {
    QTest::addColumn<bool>("analysisHonoursTheStop");
    QTest::newRow("the analysis ends as cancelled") << true;
    QTest::newRow("the analysis finishes all the same") << false;
  }
  void stopEndsTheRunAndKeepsTheShownTree() {
    QFETCH(bool, analysisHonoursTheStop);
    guitest::FakeWorld world;
    world.drives = {"S:\\"};
    world.controlledAnalyze = [&](const std::string& root, int, const diskanalyzer::ProgressCallback&,
                                  const diskanalyzer::AnalysisControl& control,
                                  diskanalyzer::FileStatistics*) -> AnalysisResult {
      // Both rows answer only once Stop has been clicked, so the run cannot finish ahead of the
      // click.
      waitForStop(control);
      if (analysisHonoursTheStop) return platform::Error("stopped", platform::ErrorKind::Cancelled);
      // A whole tree, delivered in spite of the stop. Its "new" folder and 999 B differ from the
      // tree already shown, so it would be noticed if the page took it.
      return guitest::makeDirTree({root, 999, {{root + "new", 999, {}}}});
    };
    auto tab = guitest::newTab(world.services());
    std::shared_ptr<const DirInfo> shown = guitest::makeDirTree({"S:\\", 10, {{"S:\\old", 10, {}}}});
    tab->showResult(shown);
    QVERIFY(!tab->stopBtn->isEnabled());
    tab->onStopClicked();  // no run: nothing to stop
    QCOMPARE(tab->statusLabel->text(), "Select a drive and click Analyze");

    tab->analyzeBtn->click();
    QVERIFY(tab->stopBtn->isEnabled());
    QVERIFY(!tab->analyzeBtn->isEnabled());
    QVERIFY(!tab->folderBtn->isEnabled());
    tab->stopBtn->click();
    // No events have run since the click, so the button goes off with the click itself and not
    // when the run ends.
    QVERIFY(!tab->stopBtn->isEnabled());

    QTRY_COMPARE(tab->statusLabel->text(), "Analysis stopped");
    QVERIFY(tab->analyzeBtn->isEnabled());
    QVERIFY(tab->folderBtn->isEnabled());
    QVERIFY(!tab->stopBtn->isEnabled());
    QVERIFY(tab->progressBar->isHidden());
    QVERIFY(tab->figuresLabel->isHidden());
    // Compares the pointers: the page must hold the same tree object as before, not a rebuilt one.
    QCOMPARE(tab->rootData, shown);
    QCOMPARE(guitest::childTexts(tab->treeWidget->topLevelItem(0), 0), QStringList({"old"}));
    // A save would run in the background, so its absence means something only after these tasks
    // have ended. The status is read again afterwards because a late result could have replaced
    // it.
    QVERIFY(guitest::waitForBackgroundTasks());
    QVERIFY(!cacheExists("S:\\"));
    QCOMPARE(tab->statusLabel->text(), "Analysis stopped");

    // The next run is a run of its own, and is not stopped by the last one's request.
    world.controlledAnalyze = nullptr;
    world.analyze = [](const std::string& root, int, const diskanalyzer::ProgressCallback&) -> AnalysisResult {
      return guitest::makeDirTree({root, 5, {{root + "next", 5, {}}}});
    };
    tab->analyzeBtn->click();
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    QVERIFY(guitest::waitForBackgroundTasks());
    QVERIFY(cacheExists("S:\\"));
  }

  // The real walk stops too, on a tree far larger than it gets through.
  void stopEndsARealWalk() {
    testsupport::TempDir drive;
    for (int i = 0; i < 200; ++i) drive.WriteFile(std::to_string(i) + "/e/f.bin", "x");
    guitest::FakeWorld world;
    world.drives = {drive.path()};
    // Atomic because the walk counts on its own thread and the test reads the count on another.
    std::atomic<int> reports{0};
    // Filled in once the tab exists. The hook uses it only during a run, and that starts with the
    // click further down.
    gui::DiskAnalyzerTab* page = nullptr;
    world.controlledAnalyze = [&](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress,
                                  const diskanalyzer::AnalysisControl& control,
                                  diskanalyzer::FileStatistics* statistics) {
      // At the tenth report the user clicks Stop; the walk goes on once the click is in.
      auto stopping = [&](const std::string& path, std::int64_t size) {
        progress(path, size);
        // Equal to ten just once, so Stop is clicked a single time and later reports pass straight
        // through.
        if (++reports != 10) return;
        // Widgets may be used only on the GUI thread, so the click is queued to the page's thread.
        // The walk then waits for the flag; without that it could get through many more
        // directories before the click arrives.
        QMetaObject::invokeMethod(page, [&] { page->stopBtn->click(); });
        waitForStop(control);
      };
      return diskanalyzer::AnalyzeDisk(root, depth, stopping, control, statistics);
    };
    auto tab = guitest::newTab(world.services());
    page = tab.get();
    tab->analyzeBtn->click();
    QTRY_COMPARE(tab->statusLabel->text(), "Analysis stopped");
    QVERIFY(guitest::waitForBackgroundTasks());
    QVERIFY(!cacheExists(drive.path()));
    // 401 directories in all; after the stop at most the directory in hand is finished.
    QVERIFY2(reports < 20, qPrintable(QString::number(reports.load())));
  }

  void figuresFollowTheCountersAndTheClock() {
    guitest::FakeWorld world;
    world.drives = {"F:\\"};
    // The first gate tells the test that the counters are set; the second keeps the run going
    // while the figures are compared.
    guitest::Gate counted;
    guitest::Gate finish;
    world.controlledAnalyze = [&](const std::string& root, int, const diskanalyzer::ProgressCallback&,
                                  const diskanalyzer::AnalysisControl& control,
                                  diskanalyzer::FileStatistics*) -> AnalysisResult {
      control.counters->directories = 12345;
      control.counters->files = 234567;
      // Divided by 2^30 this is 18.4, the "18.4 GB" expected below.
      control.counters->bytes = 19756849561;
      counted.open();
      finish.wait();
      return guitest::makeDirTree({root, 19756849561, {}});
    };
    auto tab = guitest::newTab(world.services());
    // A failed check returns from the test early. The guard then opens the gate and waits for the
    // run, whose hook refers to these local variables; declared after the tab, it acts while the
    // tab still exists.
    auto release = qScopeGuard([&] {
      finish.open();
      guitest::waitForBackgroundTasks();
    });
    tab->analyzeBtn->click();
    QVERIFY(!tab->figuresLabel->isHidden());
    QCOMPARE(tab->figuresLabel->text(), QString::fromUtf8("0 folders \u00b7 0 files \u00b7 0 B \u00b7 0:00"));
    QCOMPARE(tab->statusLabel->text(), "Analyzing F:\\...");  // the status line keeps its own texts

    counted.wait();
    // The 7.4 s appear as 0:07, as the live figures drop the part of a second.
    world.clock += std::chrono::milliseconds(7400);
    QTRY_COMPARE_WITH_TIMEOUT(tab->figuresLabel->text(),
                              QString::fromUtf8("12,345 folders \u00b7 234,567 files \u00b7 18.4 GB \u00b7 0:07"),
                              20000);
    // Only the clock moves now: 67.4 s in total, shown as 1:07 with the same counts. The
    // completion status keeps the tenth and says 1m7.4s.
    world.clock += std::chrono::seconds(60);
    QTRY_COMPARE_WITH_TIMEOUT(tab->figuresLabel->text(),
                              QString::fromUtf8("12,345 folders \u00b7 234,567 files \u00b7 18.4 GB \u00b7 1:07"),
                              20000);

    finish.open();
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete in 1m7.4s: "));
    QVERIFY(tab->figuresLabel->isHidden());
  }

  void aChosenFolderIsListedAnalysedAndCached() {
    testsupport::TempDir folder;
    folder.WriteFile("sub/a.bin", std::string(300, 'a'));
    folder.WriteFile("b.bin", std::string(20, 'b'));
    guitest::FakeWorld world;
    world.drives = {"C:\\", "D:\\"};
    // Written by the hook during the run and read only after the background tasks have ended.
    std::string analysed;
    world.controlledAnalyze = [&](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress,
                                  const diskanalyzer::AnalysisControl& control,
                                  diskanalyzer::FileStatistics* statistics) {
      analysed = root;
      return diskanalyzer::AnalyzeDisk(root, depth, progress, control, statistics);
    };
    auto tab = guitest::newTab(world.services());

    // The dialog cancelled: nothing changes.
    tab->folderBtn->click();
    QCOMPARE(world.folderDialogs, 1);
    QCOMPARE(tab->driveCombo->count(), 2);
    QCOMPARE(tab->statusLabel->text(), "Select a drive and click Analyze");

    world.chosenFolder = folder.path();
    for (int pick = 1; pick <= 2; ++pick) {  // picked again, it is listed once
      // Moves the box off the folder first. Otherwise the second pass would find index 2 already
      // current, and the check would not show that picking selects it.
      tab->driveCombo->setCurrentIndex(1);
      tab->folderBtn->click();
      QCOMPARE(tab->driveCombo->count(), 3);
      QCOMPARE(tab->driveCombo->currentIndex(), 2);
      QCOMPARE(tab->driveCombo->currentText(), q(folder.path()));
      // The run has begun without a click on Analyze: choosing the folder starts it.
      QCOMPARE(tab->statusLabel->text(), q("Analyzing " + folder.path() + "..."));
      QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
      QVERIFY(tab->statusLabel->text().endsWith(": 320 B used"));
      QVERIFY(guitest::waitForBackgroundTasks());
      QCOMPARE(analysed, folder.path());
      QCOMPARE(tab->currentPath->text(), q(folder.path()));
      // Only folders have rows in the tree. b.bin has none, yet its 20 B count towards the
      // folder's 300 + 20 = 320 B.
      QCOMPARE(guitest::childTexts(tab->treeWidget->topLevelItem(0), 0), QStringList({"sub"}));
      auto saved = diskanalyzer::LoadCache(folder.path());
      QVERIFY(saved.ok());
      QCOMPARE(saved.value().DrivePath, folder.path());
      QCOMPARE(saved.value().Data->Size, 320);
    }
    // One analysis for each pick, so a folder already listed is measured again; the cancelled
    // dialog started none.
    QCOMPARE(world.analyses.load(), 2);
  }

 private:
  std::unique_ptr<guitest::PrivateHome> home_;
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerRunControlsTest)
#include "DiskAnalyzerRunControlsTest.moc"
