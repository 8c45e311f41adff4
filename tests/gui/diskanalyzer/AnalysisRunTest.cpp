// The runs of the Disk Analyzer page apart from its widgets: which run's
// failed save still reaches the status line.

#include <QScopeGuard>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <string>

#include "DiskAnalyzerFixture.h"
#include "TestClasses.h"
#include "gui/diskanalyzer/AnalysisRun.h"

using diskanalyzer::DirInfo;

// Drives gui::AnalysisRun through fake services and callbacks that record what it reports, with no
// real disk or cache involved. The first run's save is held at a gate, so the test decides whether
// a second run starts before that save fails. Both data rows share one body and differ only in the
// final status expected.
class AnalysisRunTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }

  // A failed save goes on from the completion status of its run, unless a
  // later run has begun meanwhile: that one has a status line of its own.
  void aFailedSaveIsReportedWhileItsRunIsTheLatest_data() {
    QTest::addColumn<bool>("laterRun");
    QTest::newRow("no later run") << false;
    QTest::newRow("a later run has begun") << true;
  }
  void aFailedSaveIsReportedWhileItsRunIsTheLatest() {
    QFETCH(bool, laterRun);
    guitest::Gate firstSave;
    std::atomic<int> saves{0};
    gui::DiskAnalyzerServices services;
    services.analyze = [](const std::string& root, int, const diskanalyzer::ProgressCallback&,
                          const diskanalyzer::AnalysisControl&,
                          diskanalyzer::FileStatistics*) -> platform::Result<std::unique_ptr<DirInfo>> {
      return guitest::makeDirTree({root, 5, {}});
    };
    services.saveAnalysis = [&](const std::string&, const DirInfo*, const diskanalyzer::FileStatistics&,
                                diskanalyzer::Generation) -> platform::MaybeError {
      // The count rises before the wait, so the test can see that the first save has been reached
      // while it is still held. A second save returns success at once.
      if (++saves > 1) return std::nullopt;
      firstSave.wait();
      return platform::Error("disk full");
    };
    services.now = [] { return std::chrono::steady_clock::time_point{}; };
    services.loadPrevious = [](const std::string&) -> platform::Result<diskanalyzer::CacheData> {
      return platform::Error("no previous analysis", platform::ErrorKind::NotFound);
    };
    QStringList statuses;
    int finished = 0;
    QWidget page;
    gui::AnalysisRun run(
        &page, services,
        {
            .started = [](const std::string&) {},
            .showStatus = [&](const std::string& status) { statuses.append(QString::fromStdString(status)); },
            .showFigures = [](const std::string&) {},
            .finished =
                [&](const gui::RunOutcome& outcome) {
                  return "run " + std::to_string(++finished) + (outcome.tree ? " done" : " failed");
                },
            .showComparison = [](const std::shared_ptr<const gui::ComparedAnalysis>&) {},
        });
    // A failed check returns early, so this opens the gate for a save still waiting. Declared
    // last, it runs before the locals that the callbacks and services capture by reference are
    // destroyed.
    auto release = qScopeGuard([&] {
      firstSave.open();
      guitest::waitForBackgroundTasks();
    });

    QVERIFY(run.start("R:\\"));
    QVERIFY(!run.start("R:\\"));  // one at a time
    QTRY_COMPARE(saves.load(), 1);
    // The run no longer counts as running although its save is still blocked, which lets the next
    // start succeed.
    QVERIFY(!run.running());
    if (laterRun) {
      QVERIFY(run.start("R:\\"));
      QTRY_COMPARE(saves.load(), 2);
    }
    firstSave.open();
    QVERIFY(guitest::waitForBackgroundTasks());
    QCoreApplication::processEvents();

    QCOMPARE(finished, laterRun ? 2 : 1);
    // The text returned by finished, "run 1 done", is the prefix of the failure message; with a
    // second run nothing is shown.
    QCOMPARE(statuses, laterRun ? QStringList() : QStringList({"run 1 done; the cache was not saved: disk full"}));
  }
};

TARNWICK_GUI_TEST_CLASS(AnalysisRunTest)
#include "AnalysisRunTest.moc"
