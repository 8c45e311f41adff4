/*
 * Checks the main window from the outside: its icon, its tabs, its minimum size, and the layout it
 * carries from one start to the next. initTestCase shows one window that the tests up to the
 * Advanced page share, and QtTest runs the slots in the order they are declared, so what one test
 * does to that window is what the next one finds. The layout test instead builds four windows of
 * its own, one after another over a single settings file, each reading what was stored before it.
 */
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QResource>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <memory>

#include "PrivateHome.h"
#include "TestClasses.h"
#include "gui/diskanalyzer/BackgroundTask.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"
#include "gui/AppIcon.h"
#include "gui/MainWindow.h"
#include "gui/cleaner/SimpleTab.h"
#include "gui/WindowLayout.h"

// Built with the program's resource collection.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<guitest::PrivateHome> home;  // the Disk Analyzer page looks for its cache there
  std::unique_ptr<gui::MainWindow> window;

 private slots:
  // The home has to be in place before the window is built, because the Disk Analyzer page looks
  // for its cache there.
  void initTestCase() {
    home = std::make_unique<guitest::PrivateHome>();
    gui::loadIcon();
    window.reset(gui::NewMainWindow());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }

  void cleanupTestCase() {
    window.reset();
    // Work begun by the window may outlast it, so the folder stays until the count reaches zero.
    // If the wait times out, the macro returns early and the member's destructor removes the home
    // instead.
    QTRY_COMPARE(gui::runningBackgroundTasks(), 0);
    home.reset();
  }

  void iconComesFromTheUncompressedResource() {
    QResource resource(":/icon.png");
    QVERIFY(resource.isValid());
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    const QImage image(":/icon.png");
    QCOMPARE(image.size(), QSize(800, 800));
    QVERIFY(image.hasAlphaChannel());
    QVERIFY(image.allGray());

    QVERIFY(!gui::appIcon.isNull());
    // Copies of an icon share one cache key, so equal keys mean the very same icon, not merely one
    // that looks alike.
    QCOMPARE(QApplication::windowIcon().cacheKey(), gui::appIcon.cacheKey());
    QCOMPARE(window->windowIcon().cacheKey(), gui::appIcon.cacheKey());

    // The about page draws it at 48 x 48.
    QWidget* about = window->tabWidget->widget(3);
    const QPixmap shown = about->findChildren<QLabel*>().first()->pixmap();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), QSize(48, 48));
  }

  void windowHasTitleTabsAndNothingElse() {
    QCOMPARE(window->windowTitle(), QString("Tarnwick"));
    // findChild only looks; asking a QMainWindow for menuBar() or statusBar() would create the
    // missing bar.
    QVERIFY(window->findChild<QMenuBar*>() == nullptr);
    QVERIFY(window->findChild<QToolBar*>() == nullptr);
    QVERIFY(window->findChild<QStatusBar*>() == nullptr);

    QTabWidget* tabs = window->tabWidget;
    QVERIFY(tabs != nullptr);
    QCOMPARE(window->centralWidget()->layout()->count(), 1);
    QCOMPARE(window->centralWidget()->layout()->itemAt(0)->widget(), tabs);
    QCOMPARE(tabs->tabPosition(), QTabWidget::North);
    QVERIFY(!tabs->tabsClosable());
    QVERIFY(!tabs->isMovable());

    QStringList labels;
    for (int index = 0; index < tabs->count(); ++index) labels << tabs->tabText(index);
    QCOMPARE(labels, QStringList({"Simple", "Advanced", "Disk Analyzer", "About"}));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(dynamic_cast<gui::SimpleTab*>(tabs->widget(0)) != nullptr);
  }

  void windowCannotShrinkBelowItsMinimum() {
    QCOMPARE(window->minimumSize(), QSize(800, 600));
    window->resize(320, 200);
    // The 320 x 200 request is raised to the minimum in both directions.
    QCOMPARE(window->size(), QSize(800, 600));
  }

  void advancedPlaceholderStaysCentred() {
    QTabWidget* tabs = window->tabWidget;
    tabs->setCurrentIndex(1);
    QWidget* page = tabs->widget(1);
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 1);
    // The search is recursive, so a count of one also proves that the label sits directly in the
    // page, which the geometry comparison below relies on.
    QCOMPARE(page->findChildren<QWidget*>().size(), 1);
    QLabel* label = labels.first();
    QCOMPARE(label->text(), QString("Not implemented yet"));
    QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));
    QVERIFY(label->styleSheet().isEmpty());

    for (const QSize size : {QSize(800, 600), QSize(1280, 960), QSize(900, 1400)}) {
      window->resize(size);
      QTest::qWait(20);
      // Centres are whole pixels, hence the tolerance of one: a page 800 wide has its centre at
      // 399, while a label 101 wide placed at 350 has its centre at 400.
      const QPoint offset = label->geometry().center() - page->rect().center();
      QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
               qPrintable(QString("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
    }
    tabs->setCurrentIndex(0);
  }

  // Size, position, tab, the tree's column widths and hidden columns, its share of the height
  // and what the treemap is drawn by come back at the next start, from a settings file of the test's own.
  void layoutIsRememberedAcrossStarts() {
    const testsupport::TempDir settingsDir;
    const QString file = QString::fromStdString(settingsDir / "layout.ini");
    // Every call opens the file anew, and the path is captured by value. The folder is declared
    // before the windows, so it is deleted after them.
    const gui::SettingsOpener openSettings = [file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
    auto columnWidths = [](gui::MainWindow& shown) {
      QHeaderView* header = shown.tabWidget->widget(2)->findChild<QTreeWidget*>()->header();
      return QList<int>{header->sectionSize(0), header->sectionSize(1)};
    };
    auto analyzerTab = [](gui::MainWindow& shown) {
      return static_cast<gui::DiskAnalyzerTab*>(shown.tabWidget->widget(2));
    };
    auto splitter = [&analyzerTab](gui::MainWindow& shown) { return analyzerTab(shown)->viewSplitter; };

    // Nothing remembered yet: the window opens as it always has.
    std::unique_ptr<gui::MainWindow> first(gui::NewMainWindow());
    gui::rememberLayout(*first, openSettings);
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    QCOMPARE(first->tabWidget->currentIndex(), 0);
    const QList<int> defaultWidths = columnWidths(*first);

    first->setGeometry(QRect(QPoint(60, 70), QSize(1010, 720)));
    first->tabWidget->setCurrentIndex(2);
    QHeaderView* header = first->tabWidget->widget(2)->findChild<QTreeWidget*>()->header();
    header->resizeSection(0, 333);
    header->resizeSection(1, 111);
    QVERIFY(columnWidths(*first) != defaultWidths);
    header->setSectionHidden(gui::DirTreeItem::kOnDiskColumn, true);
    // Must start unchecked: setChecked(true) on a checked box signals nothing, and the test would
    // prove no change.
    QVERIFY(!analyzerTab(*first)->treemapByOnDisk->isChecked());
    analyzerTab(*first)->treemapByOnDisk->setChecked(true);
    QCOMPARE(analyzerTab(*first)->treemap->measure(), diskanalyzer::TreemapMeasure::OnDisk);
    const QList<int> heights = splitter(*first)->sizes();
    splitter(*first)->setSizes({heights[0] - 100, heights[1] + 100});
    // The splitter may adjust the sizes it is given, so the ones it really took are read back for
    // the later comparison.
    const QList<int> movedHeights = splitter(*first)->sizes();
    QVERIFY(movedHeights != heights);
    const QRect changed = first->geometry();
    QVERIFY(first->close());
    // The first window still exists here, so the layout is written by the time it closes, not when
    // it is destroyed.
    QVERIFY(QFile::exists(file));

    std::unique_ptr<gui::MainWindow> second(gui::NewMainWindow());
    gui::rememberLayout(*second, openSettings);
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    QCOMPARE(second->geometry(), changed);
    QCOMPARE(second->tabWidget->currentIndex(), 2);
    QCOMPARE(columnWidths(*second), QList<int>({333, 111}));
    QVERIFY(analyzerTab(*second)->treeWidget->header()->isSectionHidden(gui::DirTreeItem::kOnDiskColumn));
    QVERIFY(analyzerTab(*second)->treemapByOnDisk->isChecked());
    QCOMPARE(analyzerTab(*second)->treemap->measure(), diskanalyzer::TreemapMeasure::OnDisk);
    QCOMPARE(splitter(*second)->sizes(), movedHeights);

    // What the next start finds is what the last window left, not the first one's.
    second->tabWidget->setCurrentIndex(3);
    second->close();
    std::unique_ptr<gui::MainWindow> third(gui::NewMainWindow());
    gui::rememberLayout(*third, openSettings);
    // This window is never shown: the tab is already restored when rememberLayout returns.
    QCOMPARE(third->tabWidget->currentIndex(), 3);

    // A tab that no longer exists is not chosen.
    QSettings(file, QSettings::IniFormat).setValue("window/currentTab", 9);
    std::unique_ptr<gui::MainWindow> fourth(gui::NewMainWindow());
    gui::rememberLayout(*fourth, openSettings);
    // With four tabs the valid indexes are 0 to 3, so the stored 9 leaves the first tab current.
    QCOMPARE(fourth->tabWidget->currentIndex(), 0);
  }
};

TARNWICK_GUI_TEST_CLASS(MainWindowTest)
#include "MainWindowTest.moc"
