// What a Disk Analyzer run's completion status says of how the drive was
// measured, with the home directory pointed at a temporary folder.

#include <QTest>
#include <memory>

#include "DiskAnalyzerFixture.h"
#include "PrivateHome.h"
#include "TestClasses.h"

using diskanalyzer::AnalysisSource;
using diskanalyzer::DirInfo;

// The fake analysis notes how it measured the drive, and the finished page turns that into the end
// of its status text. Each row runs one whole analysis through a click.
class DiskAnalyzerSourceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { home_ = std::make_unique<guitest::PrivateHome>(); }
  void cleanupTestCase() { home_.reset(); }
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }

  void theStatusSaysHowTheDriveWasMeasured_data() {
    // The enum travels through the test table as an int and is cast back in the fake analysis.
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("ending");
    QTest::newRow("file table") << int(AnalysisSource::FileTable) << "1 KB used; read from the file table";
    // An ordinary walk adds no note, so its text must stop right after "used".
    QTest::newRow("walk") << int(AnalysisSource::Walk) << "1 KB used";
    QTest::newRow("walk, not elevated")
        << int(AnalysisSource::WalkWithoutElevation)
        << "1 KB used; to read this drive's file table, which is much faster, start Tarnwick with -elev";
  }
  void theStatusSaysHowTheDriveWasMeasured() {
    QFETCH(int, source);
    QFETCH(QString, ending);
    guitest::FakeWorld world;
    world.drives = {"N:\\"};
    // The source goes back through the control and not the result, and must be written before the
    // analysis returns.
    world.controlledAnalyze = [source](const std::string& root, int, const diskanalyzer::ProgressCallback&,
                                       const diskanalyzer::AnalysisControl& control,
                                       diskanalyzer::FileStatistics*) -> platform::Result<std::unique_ptr<DirInfo>> {
      *control.source = static_cast<AnalysisSource>(source);
      return guitest::makeDirTree({root, 1024, {}});
    };
    auto tab = guitest::newTab(world.services());
    QTRY_COMPARE(tab->driveCombo->count(), 1);
    tab->analyzeBtn->click();
    // The ending is compared up to the last character, so an unwanted note fails the walk row.
    // 1024 bytes show as 1 KB.
    QTRY_VERIFY2(tab->statusLabel->text().endsWith(ending), qPrintable(tab->statusLabel->text()));
    QVERIFY(tab->statusLabel->text().startsWith("Analysis complete in "));
  }

 private:
  std::unique_ptr<guitest::PrivateHome> home_;
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerSourceTest)
#include "DiskAnalyzerSourceTest.moc"
