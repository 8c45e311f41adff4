// Long paths in the Disk Analyzer page's status line, folder line and drive
// box: shown shortened in the middle to the page's width, whole in their
// tooltips, and whole in the texts themselves.

#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <memory>
#include <string>

#include "DiskAnalyzerFixture.h"
#include "MiddleElisionChecks.h"
#include "PrivateHome.h"
#include "TestClasses.h"

namespace {

using guitest::restingTip;
using guitest::verifyShortenedInTheMiddle;

QString q(const std::string& text) { return QString::fromStdString(text); }

// Far wider than any window, with a start and an end of its own.
std::string veryLongPath() {
  std::string path = "C:\\Users\\Start";
  for (int i = 0; i < 40; ++i) path += "\\folder " + std::to_string(i);
  return path + "\\End";
}

}  // namespace

class DiskAnalyzerLongPathsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { home_ = std::make_unique<guitest::PrivateHome>(); }
  void cleanupTestCase() { home_.reset(); }
  void cleanup() {
    QToolTip::hideText();
    QVERIFY(guitest::waitForBackgroundTasks());
  }

  // The status line of a run of a long folder: shortened while the page is
  // narrow, without widening it, and whole once the page is wide enough; a
  // short status whole at any width.
  void theStatusLineShortensALongPath() {
    guitest::FakeWorld world;
    world.drives = {veryLongPath()};
    guitest::Gate finish;
    world.controlledAnalyze = [&](const std::string& root, int, const diskanalyzer::ProgressCallback&,
                                  const diskanalyzer::AnalysisControl&, diskanalyzer::FileStatistics*) {
      finish.wait();
      return guitest::makeDirTree({root, 100, {}});
    };
    auto tab = guitest::newTab(world.services());
    auto release = qScopeGuard([&] { finish.open(); });
    // As narrow as the page goes, whatever its buttons take.
    const int narrow = std::max(700, tab->minimumSizeHint().width());
    tab->resize(narrow, 500);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    // A short text is shown whole, with no tooltip.
    QCOMPARE(tab->statusLabel->shownText(), "Select a drive and click Analyze");
    QCOMPARE(restingTip(tab->statusLabel), QString());

    tab->analyzeBtn->click();
    const QString whole = q("Analyzing " + veryLongPath() + "...");
    QCOMPARE(tab->statusLabel->text(), whole);
    QCOMPARE(tab->width(), narrow);
    verifyShortenedInTheMiddle(tab->statusLabel->shownText(), whole, "Analyzing C:\\Users", "\\End...");
    QVERIFY(tab->statusLabel->fontMetrics().horizontalAdvance(tab->statusLabel->shownText()) <=
            tab->statusLabel->contentsRect().width());
    QCOMPARE(restingTip(tab->statusLabel), whole);

    // Shortened again as the page widens: the whole text once it fits.
    tab->resize(tab->statusLabel->fontMetrics().horizontalAdvance(whole) + 200, 500);
    QCOMPARE(tab->statusLabel->shownText(), whole);
    QCOMPARE(restingTip(tab->statusLabel), QString());
  }

  // The folder line above the tree, on a long folder: whole in its text and
  // shown shortened with the whole path as tooltip, so that it leaves the
  // page as narrow as a short folder does.
  void theFolderLineShortensALongPath() {
    guitest::FakeWorld world;
    world.drives = {"C:\\", veryLongPath()};
    world.analyze = [](const std::string& root, int, const diskanalyzer::ProgressCallback&) {
      return guitest::makeDirTree({root, 100, {}});
    };
    auto tab = guitest::newTab(world.services());
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    tab->analyzeBtn->click();
    QTRY_COMPARE(tab->currentPath->text(), "C:\\");
    QTRY_VERIFY(tab->analyzeBtn->isEnabled());
    const int narrowest = tab->minimumSizeHint().width();

    tab->driveCombo->setCurrentIndex(1);
    tab->analyzeBtn->click();
    const QString whole = q(veryLongPath());
    QTRY_COMPARE(tab->currentPath->text(), whole);
    QTRY_VERIFY(tab->analyzeBtn->isEnabled());
    QCOMPARE(tab->minimumSizeHint().width(), narrowest);
    verifyShortenedInTheMiddle(tab->currentPath->shownText(), whole, "C:\\Users\\Start", "\\End");
    QCOMPARE(restingTip(tab->currentPath), whole);
  }

  // The drive box, as wide as the page first opens, shows a common folder's
  // path whole, a longer one shortened in the middle, and opens its list wide
  // enough for the longest.
  void theDriveBoxShortensOnlyLongPaths() {
    const std::string common = "D:\\Users\\Someone\\Documents\\Projects";
    const std::string longer = "E:\\Archive\\Photographs\\2019 Summer Holiday in the Mountains\\Raw Images\\Day 14";
    guitest::FakeWorld world;
    world.drives = {"C:\\", common, longer};
    // A style whose lists open as wide as their box unless told otherwise, as
    // Windows' own do.
    const std::unique_ptr<QStyle> boxStyle(QStyleFactory::create("Windows"));
    QVERIFY(boxStyle);
    auto tab = guitest::newTab(world.services());
    tab->driveCombo->setStyle(boxStyle.get());
    tab->resize(tab->sizeHint());
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QCOMPARE(tab->driveCombo->width(), tab->driveCombo->sizeHint().width());

    for (const std::string& drive : {std::string("C:\\"), common}) {
      tab->driveCombo->setCurrentIndex(tab->driveCombo->findText(q(drive)));
      QCOMPARE(tab->driveCombo->shownText(), q(drive));
      QCOMPARE(restingTip(tab->driveCombo), QString());
    }

    tab->driveCombo->setCurrentIndex(2);
    QCOMPARE(tab->driveCombo->currentText(), q(longer));
    verifyShortenedInTheMiddle(tab->driveCombo->shownText(), q(longer), "E:\\Archive", "\\Day 14");
    QCOMPARE(restingTip(tab->driveCombo), q(longer));

    tab->driveCombo->showPopup();
    QAbstractItemView* list = tab->driveCombo->view();
    QTRY_VERIFY(list->isVisible());
    QVERIFY2(list->viewport()->width() >= list->fontMetrics().horizontalAdvance(q(longer)),
             qPrintable(QString("%1 px").arg(list->viewport()->width())));
    tab->driveCombo->hidePopup();
  }

 private:
  std::unique_ptr<guitest::PrivateHome> home_;
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerLongPathsTest)
#include "DiskAnalyzerLongPathsTest.moc"
