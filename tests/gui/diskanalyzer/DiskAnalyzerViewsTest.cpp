// The Disk Analyzer's lower pane: the largest files and the file types that
// an analysis gathers, their menu and the type click, on a real temporary
// tree analysed for real. The file manager is never started: the page is
// given a launcher that only records.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <limits>
#include <chrono>
#include <functional>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "DiskAnalyzerFixture.h"
#include "FileText.h"
#include "ModalAnswerer.h"
#include "PrivateHome.h"
#include "TempDir.h"
#include "TestClasses.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/Cache.h"
#include "diskanalyzer/StatisticsFile.h"
#include "platform/FileManager.h"
#include "platform/LocalTime.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using diskanalyzer::DirInfo;
using guitest::SeenMessageBox;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The demo files' times count from this fixed moment, so their order and the minutes shown do not
// depend on when the tests run.
constexpr std::int64_t kBaseTime = 1'767'323'040;  // 2026-01-02 03:04:00 UTC

// The drive's files: name, size and hours after kBaseTime of their last
// change. Sizes, names and times each rank the files differently.
struct DemoFile {
  const char* name;
  std::size_t size;
  int hours;
};
// The set covers the cases the views must tell apart: two spellings of one extension (.mp4 and
// .MP4), a file with no extension, and ten small logs that lead by count but come last by bytes.
// No two files share a size or a time, so sorting by either gives one possible order.
const DemoFile kFiles[] = {
    {"videos/big.mp4", 5000, 30}, {"videos/clip.MP4", 3000, 2}, {"docs/report.pdf", 1200, 50}, {"docs/notes", 700, 1},
    {"logs/0.log", 10, 40},       {"logs/1.log", 11, 41},       {"logs/2.log", 12, 42},        {"logs/3.log", 13, 43},
    {"logs/4.log", 14, 44},       {"logs/5.log", 15, 45},       {"logs/6.log", 16, 46},        {"logs/7.log", 17, 47},
    {"logs/8.log", 18, 48},       {"logs/9.log", 19, 49},
};
// Comes to 10045. The 145 is the ten logs together, 10 + 11 + ... + 19. Change it along with
// kFiles, since the share and removal tests calculate from it.
constexpr std::int64_t kAllBytes = 5000 + 3000 + 1200 + 700 + 145;

// "yyyy-MM-dd HH:mm" in local time, worked out from the system's offset
// rather than through Qt.
QString localMinute(std::int64_t seconds) {
  // The offset is asked for at the file's own moment, because daylight saving can make it differ
  // from today's. Adding it to the seconds and formatting with gmtime avoids a second zone
  // conversion. With an offset of one hour, kBaseTime, 03:04 UTC, becomes "2026-01-02 04:04".
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  const std::time_t local = static_cast<std::time_t>(seconds + platform::LocalUtcOffset(at).count());
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::gmtime(&local));
  return text;
}

QStringList columnTexts(const QTreeWidget* list, int column) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts.append(list->topLevelItem(i)->text(column));
  return texts;
}

// Qt reports "winnt" for a Windows build, under Wine too, so link cases are skipped on both.
bool linksAreAvailable() { return QSysInfo::kernelType() != "winnt"; }

// For use only where the next modal is a message box that offers Yes. The click ends the box just
// as a user's would, so the code that opened it goes on with the answer.
guitest::ModalAnswerer::Handler yes() {
  return [](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); };
}

}  // namespace

// Each test gets a fresh drive, world and tab from init(), and most begin with analyze() to fill
// the views. Menu tests then go through choose(), which finds the row, opens its menu and clicks
// an entry. A test that expects a question must create its ModalAnswerer before choose(), because
// the box can open and be answered before that call returns. The world counts analyses, which lets
// tests prove that a removal updated the views without starting a new run.
class DiskAnalyzerViewsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<guitest::PrivateHome> home;  // analyses save their cache files here
  std::unique_ptr<testsupport::TempDir> drive;
  std::unique_ptr<guitest::FakeWorld> world;
  // Some tests assign a new tab halfway through to imitate a restart. That destroys the earlier
  // tab and its widgets but keeps the drive, the world and the saved files.
  guitest::TestTab tab;

  std::string path(const std::string& relative) const { return platform::JoinPath(drive->path(), relative); }

  // Read through the tab on each call, so after a test replaces the tab this gives the new tab's
  // list and not a dead one.
  QTreeWidget* largest() const { return tab->largestFilesView->list; }
  QTreeWidget* types() const { return tab->fileTypesView->list; }

  // The full paths of the files, in the order given.
  QStringList paths(std::initializer_list<const char*> relatives) const {
    QStringList list;
    for (const char* relative : relatives) list.append(q(path(relative)));
    return list;
  }

  // Matches on the full path shown in the row and gives null when the file is not listed, which
  // tests use to see that a row has gone. Look the row up again for each use instead of keeping
  // the pointer, as a removal or an analysis changes the list.
  QTreeWidgetItem* fileRow(const std::string& relative) const {
    for (int i = 0; i < largest()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = largest()->topLevelItem(i);
      if (row->text(gui::LargeFileItem::kPathColumn) == q(path(relative))) return row;
    }
    return nullptr;
  }

  // Clicks Analyze and runs the event loop until the result is shown. The count is compared as
  // well as the text, because after a first run the label already reads "Analysis complete" and
  // the text alone would pass at once. This does not wait for the cache files to be written: tests
  // that need them call waitForBackgroundTasks() next. A failed check leaves only this helper, and
  // the test carries on.
  void analyze() {
    const int before = world->analyses;
    tab->analyzeBtn->click();
    QTRY_VERIFY(world->analyses == before + 1 && tab->statusLabel->text().startsWith("Analysis complete"));
  }

  // A right-click on the row, as the mouse makes it; the menu that opened.
  QMenu* rightClick(QTreeWidgetItem* row) {
    // Stops the whole program, since without a row there is no position to click and the lines
    // below would use a null pointer.
    if (row == nullptr) qFatal("no such row");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // earlier menus
    // A row scrolled out of sight has a rectangle outside the viewport. The lower pane may be too
    // short for all fourteen files, so the row is brought into view before its position is read.
    largest()->scrollToItem(row);
    const QPoint position = largest()->visualItemRect(row).center();
    // The event goes to the viewport because item rectangles are in its coordinates. The global
    // position is passed too, as a real mouse event carries both.
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, largest()->viewport()->mapToGlobal(position));
    QCoreApplication::sendEvent(largest()->viewport(), &event);
    for (QMenu* menu : largest()->findChildren<QMenu*>()) {
      // Menus are children of the list and an earlier, hidden one may still be among them, so only
      // the visible one counts.
      if (menu->isVisible()) return menu;
    }
    return nullptr;
  }

  QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }

  // Right-clicks the file's row and clicks the entry, as the user does.
  void choose(const std::string& relative, const QString& text) {
    QMenu* menu = rightClick(fileRow(relative));
    QVERIFY(menu != nullptr);
    QAction* action = entry(menu, text);
    QVERIFY2(action != nullptr, qPrintable("no entry " + text));
    // The click lands on the entry's place in the menu instead of calling trigger(), so the menu's
    // own mouse handling takes part. A disabled entry would leave the menu open and fail the check
    // below.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QVERIFY(!menu->isVisible());
  }

 private slots:
  // One private home serves the whole class, so cache files outlive the test that wrote them.
  // Tests therefore set up the cache state they need themselves.
  void initTestCase() { home = std::make_unique<guitest::PrivateHome>(); }
  void cleanupTestCase() { home.reset(); }

  void init() {
    drive = std::make_unique<testsupport::TempDir>();
    for (const DemoFile& file : kFiles) {
      // The time is set after the contents, because writing a file gives it the current time. The
      // file system library keeps times on its own clock, hence the conversion from system time.
      drive->WriteFile(file.name, std::string(file.size, 'x'));
      const auto modified = std::chrono::sys_seconds(std::chrono::seconds(kBaseTime + file.hours * 3600));
      fs::last_write_time(path(file.name), std::chrono::file_clock::from_sys(modified));
    }
    world = std::make_unique<guitest::FakeWorld>();
    world->drives = {drive->path()};
    // The world's hook runs the real analysis by default. Tests that need a run to hang or stop
    // put their own function here before clicking Analyze.
    world->controlledAnalyze = diskanalyzer::AnalyzeDisk;
    tab = guitest::newTab(world->services());
    // A fixed size and a window really on screen give the splitter, the rows and the menus the
    // geometry that the share check and the mouse clicks rely on.
    tab->resize(900, 800);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
  }

  void cleanup() {
    // The order matters. Tasks must end first, then the results they queued are delivered while
    // the tab still exists. The tab goes before the world whose services it was given, and the
    // drive last, so nothing reads a deleted tree.
    QVERIFY(guitest::waitForBackgroundTasks());
    QCoreApplication::processEvents();
    tab.reset();
    world.reset();
    drive.reset();
  }

  void paneSitsBelowTheTreeAndWaitsForAnAnalysis() {
    QCOMPARE(tab->viewSplitter->orientation(), Qt::Vertical);
    QCOMPARE(tab->viewSplitter->widget(0), tab->treeWidget);
    QCOMPARE(tab->viewSplitter->widget(1), tab->lowerTabs);
    const QList<int> heights = tab->viewSplitter->sizes();
    // The tree should get about three fifths of the height: 420 above 280 gives 0.6. The margin
    // leaves room for the handle, rounding and the widgets' minimum sizes.
    const double treeShare = double(heights[0]) / (heights[0] + heights[1]);
    QVERIFY2(treeShare > 0.55 && treeShare < 0.65, qPrintable(QString::number(treeShare)));
    QCOMPARE(tab->lowerTabs->count(), 3);
    QCOMPARE(tab->lowerTabs->tabText(0), "Treemap");
    QCOMPARE(tab->lowerTabs->widget(0), tab->treemap);
    QCOMPARE(tab->lowerTabs->tabText(1), "Largest files");
    QCOMPARE(tab->lowerTabs->widget(1), tab->largestFilesView);
    QCOMPARE(tab->lowerTabs->tabText(2), "File types");
    QCOMPARE(tab->lowerTabs->widget(2), tab->fileTypesView);

    // Each view holds a placeholder and a list and shows one at a time, so the current widget
    // tells whether there are results to show.
    QCOMPARE(tab->largestFilesView->currentWidget(), tab->largestFilesView->placeholder);
    QCOMPARE(tab->largestFilesView->placeholder->text(), "Analyze to see the largest files");
    QCOMPARE(tab->fileTypesView->currentWidget(), tab->fileTypesView->placeholder);
    QCOMPARE(tab->fileTypesView->placeholder->text(), "Analyze to see file types");
  }

  void anAnalysisFillsBothViews() {
    analyze();
    QCOMPARE(tab->largestFilesView->currentWidget(), largest());
    QCOMPARE(columnTexts(largest(), gui::LargeFileItem::kPathColumn),
             paths({"videos/big.mp4", "videos/clip.MP4", "docs/report.pdf", "docs/notes", "logs/9.log", "logs/8.log",
                    "logs/7.log", "logs/6.log", "logs/5.log", "logs/4.log", "logs/3.log", "logs/2.log", "logs/1.log",
                    "logs/0.log"}));
    // Units are steps of 1024: 5000 / 1024 is 4.88 KB and 3000 / 1024 is 2.93 KB, while 700 stays
    // in bytes. The fifth row is the largest log.
    QCOMPARE(columnTexts(largest(), gui::LargeFileItem::kSizeColumn).mid(0, 5),
             QStringList({"4.88 KB", "2.93 KB", "1.17 KB", "700 B", "19 B"}));
    QCOMPARE(largest()->headerItem()->text(0), "Size");
    QCOMPARE(largest()->headerItem()->text(1), "Path");
    QCOMPARE(largest()->headerItem()->text(2), "Modified");
    QCOMPARE(fileRow("videos/big.mp4")->text(gui::LargeFileItem::kModifiedColumn), localMinute(kBaseTime + 30 * 3600));
    QCOMPARE(fileRow("docs/notes")->text(gui::LargeFileItem::kModifiedColumn), localMinute(kBaseTime + 3600));

    QCOMPARE(tab->fileTypesView->currentWidget(), types());
    QCOMPARE(types()->headerItem()->text(0), "Type");
    QCOMPARE(types()->headerItem()->text(1), "Size");
    QCOMPARE(types()->headerItem()->text(2), "Share");
    QCOMPARE(types()->headerItem()->text(3), "Files");
    // The two spellings of mp4 are one type of 5000 + 3000 = 8000 bytes, 7.81 KB. Types start out
    // ordered by bytes, so .log is last with 145 in spite of its ten files.
    QCOMPARE(columnTexts(types(), gui::FileTypeItem::kTypeColumn), QStringList({".mp4", ".pdf", "(none)", ".log"}));
    QCOMPARE(columnTexts(types(), gui::FileTypeItem::kSizeColumn),
             QStringList({"7.81 KB", "1.17 KB", "700 B", "145 B"}));
    QCOMPARE(columnTexts(types(), gui::FileTypeItem::kFilesColumn), QStringList({"2", "1", "1", "10"}));
    const std::int64_t bytes[] = {8000, 1200, 700, 145};
    for (int i = 0; i < 4; ++i) {
      // The exact percentage sits under its own role and the text holds the rounded figure, so
      // both are checked. For .mp4 that is 100 * 8000 / 10045, about 79.64. Only the end of the
      // text is compared, as other characters may stand before the figure.
      const QModelIndex share = types()->model()->index(i, gui::FileTypeItem::kShareColumn);
      QCOMPARE(share.data(gui::DirTreeItem::kPercentageRole).toDouble(), 100.0 * bytes[i] / kAllBytes);
      QVERIFY(share.data().toString().endsWith(gui::percentFigureText(100.0 * bytes[i] / kAllBytes)));
    }
  }

  // Totals beyond 64 bits in all, as a damaged or hostile statistics file may hold.
  void sharesStayWithinAHundredPercentWhenTheTotalsOverflow() {
    // The expected shares are those of a total held at the largest 64-bit value: full for the
    // first two types, half for the third. A sum that wrapped around would end at 2^62 - 4 and
    // give the first type about 200 percent. The tolerance covers rounding in double.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    diskanalyzer::FileStatistics statistics;
    statistics.Types.Add({"a", kLargest, 1});
    statistics.Types.Add({"b", kLargest - 1, 1});
    statistics.Types.Add({"c", kLargest / 2, 1});
    tab->fileTypesView->showStatistics(&statistics);
    QCOMPARE(types()->topLevelItemCount(), 3);
    const double expected[] = {100.0, 100.0, 50.0};
    for (int i = 0; i < 3; ++i) {
      const QModelIndex share = types()->model()->index(i, gui::FileTypeItem::kShareColumn);
      const double percent = share.data(gui::DirTreeItem::kPercentageRole).toDouble();
      QVERIFY2(qAbs(percent - expected[i]) < 1e-9, qPrintable(QString::number(percent)));
      QVERIFY(share.data().toString().endsWith(gui::percentFigureText(expected[i])));
    }
  }

  // Each column sorts by what it shows: bytes and times as numbers.
  void listsSortByEachColumn_data() {
    QTest::addColumn<int>("view");  // 0: largest files, 1: file types
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("shownColumn");
    // Paths are listed relative to the drive, because Qt Test calls this function before init()
    // has made one. The test itself turns them into full paths.
    QTest::addColumn<QStringList>("expected");
    const int path = gui::LargeFileItem::kPathColumn;
    // Sorting the shown text would fail here: "700 B" would come after "4.88 KB", though it is the
    // smaller size.
    QTest::newRow("files by size, smallest first")
        << 0 << int(gui::LargeFileItem::kSizeColumn) << int(Qt::AscendingOrder) << path
        << QStringList({"logs/0.log", "logs/1.log", "logs/2.log", "logs/3.log", "logs/4.log", "logs/5.log",
                        "logs/6.log", "logs/7.log", "logs/8.log", "logs/9.log", "docs/notes", "docs/report.pdf",
                        "videos/clip.MP4", "videos/big.mp4"});
    QTest::newRow("files by path") << 0 << path << int(Qt::AscendingOrder) << path
                                   << QStringList({"docs/notes", "docs/report.pdf", "logs/0.log", "logs/1.log",
                                                   "logs/2.log", "logs/3.log", "logs/4.log", "logs/5.log", "logs/6.log",
                                                   "logs/7.log", "logs/8.log", "logs/9.log", "videos/big.mp4",
                                                   "videos/clip.MP4"});
    QTest::newRow("files by time, newest first")
        << 0 << int(gui::LargeFileItem::kModifiedColumn) << int(Qt::DescendingOrder) << path
        << QStringList({"docs/report.pdf", "logs/9.log", "logs/8.log", "logs/7.log", "logs/6.log", "logs/5.log",
                        "logs/4.log", "logs/3.log", "logs/2.log", "logs/1.log", "logs/0.log", "videos/big.mp4",
                        "videos/clip.MP4", "docs/notes"});
    const int type = gui::FileTypeItem::kTypeColumn;
    // .pdf and (none) tie with one file each, so this row also fixes how a tie comes out: .pdf,
    // with 1200 bytes, stands before (none), with 700.
    QTest::newRow("types by count") << 1 << int(gui::FileTypeItem::kFilesColumn) << int(Qt::DescendingOrder) << type
                                    << QStringList({".log", ".mp4", ".pdf", "(none)"});
    QTest::newRow("types by share, smallest first")
        << 1 << int(gui::FileTypeItem::kShareColumn) << int(Qt::AscendingOrder) << type
        << QStringList({".log", "(none)", ".pdf", ".mp4"});
    QTest::newRow("types by name") << 1 << type << int(Qt::AscendingOrder) << type
                                   << QStringList({"(none)", ".log", ".mp4", ".pdf"});
  }
  void listsSortByEachColumn() {
    QFETCH(int, view);
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(int, shownColumn);
    QFETCH(QStringList, expected);
    analyze();
    QTreeWidget* list = view == 0 ? largest() : types();
    // The two views are of different classes, so the cast gives both arms of the choice a common
    // type.
    tab->lowerTabs->setCurrentWidget(view == 0 ? static_cast<QWidget*>(tab->largestFilesView) : tab->fileTypesView);
    // As a click on the header does.
    list->header()->setSortIndicator(column, Qt::SortOrder(order));
    if (view == 0) {
      for (QString& relative : expected) relative = q(path(relative.toStdString()));
    }
    QCOMPARE(columnTexts(list, shownColumn), expected);
  }

  // A tree from the cache comes with the statistics saved beside it, and
  // without them where that file is gone.
  void aCachedTreeShowsTheSavedStatistics() {
    analyze();
    QVERIFY(guitest::waitForBackgroundTasks());  // the cache and statistics files are written
    // Copied as text now, because replacing the tab below destroys the lists they come from.
    const QStringList largestPaths = columnTexts(largest(), gui::LargeFileItem::kPathColumn);
    const QStringList typeNames = columnTexts(types(), gui::FileTypeItem::kTypeColumn);
    // Set before the new tab is made, since the tab loads the cache by itself, with no click from
    // the test.
    world->loadAnalysis = guitest::realLoader();
    tab = guitest::newTab(world->services());
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Loaded cached data"));
    QVERIFY(tab->statistics != nullptr);
    QCOMPARE(tab->largestFilesView->currentWidget(), largest());
    QCOMPARE(columnTexts(largest(), gui::LargeFileItem::kPathColumn), largestPaths);
    QCOMPARE(columnTexts(types(), gui::FileTypeItem::kTypeColumn), typeNames);
  }

  // The statistics beside a cache file are of the analysis that wrote it:
  // when either file cannot be replaced, no new statistics stay beside an
  // old tree.
  void aFailedSaveLeavesNoStatisticsOfAnotherAnalysis_data() {
    QTest::addColumn<bool>("cacheBlocked");  // else the statistics file is
    QTest::newRow("cache cannot be replaced") << true;
    QTest::newRow("statistics cannot be replaced") << false;
  }
  void aFailedSaveLeavesNoStatisticsOfAnotherAnalysis() {
    QFETCH(bool, cacheBlocked);
    analyze();
    QVERIFY(guitest::waitForBackgroundTasks());
    const std::string cacheFile = diskanalyzer::GetCachePath(drive->path()).value();
    const std::string statisticsFile = diskanalyzer::AnalysisStore::ForDrive(drive->path()).value().StatisticsFile();
    // Read before anything is blocked, as the proof later that the earlier tree was left
    // untouched.
    const std::string earlierCache = testsupport::ReadFileText(cacheFile);
    // A directory with something in it is never replaced by a file.
    const std::string blocked = cacheBlocked ? cacheFile : statisticsFile;
    fs::remove(blocked);
    fs::create_directories(fs::path(blocked) / "in the way");

    // Makes the second analysis differ from the first. Without a new file, a cache that was
    // wrongly replaced could hold the same text and pass unnoticed.
    drive->WriteFile("new.bin", std::string(9000, 'x'));
    analyze();
    QVERIFY(guitest::waitForBackgroundTasks());
    QCoreApplication::processEvents();
    // The analysis itself succeeds and its result is shown. Only the saving failed, and the label
    // adds that to its message.
    QVERIFY2(tab->statusLabel->text().contains("; the cache was not saved: "), qPrintable(tab->statusLabel->text()));
    if (cacheBlocked) {
      // Not even the first run's statistics may remain here. In the other case the first run's
      // cache must still be whole, so it cannot have been replaced ahead of the statistics.
      QVERIFY(!fs::exists(statisticsFile));
    } else {
      QCOMPARE(testsupport::ReadFileText(cacheFile), earlierCache);
      QVERIFY(fs::is_directory(statisticsFile));
    }
    // The home is shared by later tests, so the obstacle must not stay in it.
    fs::remove_all(blocked);
  }

  void aCachedTreeWithoutItsStatisticsAsksForAnAnalysis() {
    analyze();
    QVERIFY(guitest::waitForBackgroundTasks());
    // The removal is checked, which also proves that the analysis had saved a statistics file.
    // Otherwise the test could pass without testing anything.
    QVERIFY(
        std::filesystem::remove(diskanalyzer::AnalysisStore::ForDrive(tab->rootData->Path).value().StatisticsFile()));
    world->loadAnalysis = guitest::realLoader();
    tab = guitest::newTab(world->services());
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Loaded cached data"));
    QVERIFY(tab->rootData != nullptr);
    QVERIFY(tab->statistics == nullptr);
    QCOMPARE(tab->largestFilesView->currentWidget(), tab->largestFilesView->placeholder);
    QCOMPARE(tab->fileTypesView->currentWidget(), tab->fileTypesView->placeholder);
    QCOMPARE(largest()->topLevelItemCount(), 0);
    QCOMPARE(types()->topLevelItemCount(), 0);
  }

  // What a stopped run gathered is never shown: the earlier views stay.
  void aStoppedRunKeepsTheEarlierViews() {
    analyze();
    // Compared after the stop, to show that the tab still holds the very same statistics and not
    // an equal copy.
    const auto shown = tab->statistics;
    world->controlledAnalyze =
        [](const std::string&, int, const diskanalyzer::ProgressCallback&, const diskanalyzer::AnalysisControl& control,
           diskanalyzer::FileStatistics* statistics) -> platform::Result<std::unique_ptr<DirInfo>> {
      // At 2^30 bytes these entries would head both lists, so a leak of partial results could not
      // be missed.
      statistics->Largest.Offer({"partial.bin", 1 << 30, 0});
      statistics->Types.Add(diskanalyzer::TypeTotal{"bin", 1 << 30, 1});
      while (!control.stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return platform::Error("stopped", platform::ErrorKind::Cancelled);
    };
    tab->analyzeBtn->click();
    // The stop may come before the run reaches its loop. The run reads a flag that stays set, so
    // it ends either way.
    tab->stopBtn->click();
    QTRY_COMPARE(tab->statusLabel->text(), "Analysis stopped");
    QCOMPARE(tab->statistics, shown);
    QCOMPARE(largest()->topLevelItemCount(), 14);
    QCOMPARE(largest()->topLevelItem(0)->text(gui::LargeFileItem::kPathColumn), q(path("videos/big.mp4")));
    QCOMPARE(columnTexts(types(), gui::FileTypeItem::kTypeColumn), QStringList({".mp4", ".pdf", "(none)", ".log"}));
  }

  void menuCopiesAndOpensTheFilesLocation() {
    analyze();
    QMenu* menu = rightClick(fileRow("docs/notes"));
    QVERIFY(menu != nullptr);
    QStringList entries;
    for (QAction* action : menu->actions()) entries.append(action->text());
    QCOMPARE(entries, QStringList({"Open Location", "Copy Location", "Delete", "Move to Recycle Bin"}));
    // The right-click also makes the row current, so the user can see which file the menu is
    // about.
    QCOMPARE(largest()->currentItem(), fileRow("docs/notes"));
    menu->hide();

    // A known earlier text shows that the entry really replaced the clipboard's contents.
    QGuiApplication::clipboard()->setText("old");
    choose("docs/notes", "Copy Location");
    QCOMPARE(QGuiApplication::clipboard()->text(), q(path("docs/notes")));

    choose("videos/clip.MP4", "Open Location");
    QCOMPARE(world->launches.size(), std::size_t{1});
    QVERIFY(world->launches[0] == platform::ShowInFileManagerCommand(path("videos/clip.MP4")));
    QVERIFY(fs::exists(path("videos/clip.MP4")));
  }

  void deleteAnsweredNoKeepsTheFile() {
    analyze();
    // A marker no real message uses. Finding it unchanged below shows that answering No reported
    // nothing.
    tab->statusLabel->setText("before");
    SeenMessageBox question;
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::No)});
    choose("videos/big.mp4", "Delete");
    QCOMPARE(question, (guitest::ExpectedMessageBox{QMessageBox::Warning, "Confirm Delete",
                                                    q("Are you sure you want to permanently delete:\n" +
                                                      path("videos/big.mp4") + "\n\nSize: 4.88 KB"),
                                                    QMessageBox::Yes | QMessageBox::No, tab.get()}));
    QVERIFY(fs::exists(path("videos/big.mp4")));
    QVERIFY(fileRow("videos/big.mp4") != nullptr);
    QCOMPARE(tab->statusLabel->text(), "before");
    QCOMPARE(world->analyses.load(), 1);
  }

  void deleteAnsweredYesRemovesTheFileAndUpdatesTheViews() {
    analyze();
    QCOMPARE(tab->rootData->Size, kAllBytes);
    guitest::ModalAnswerer answerer({yes()});
    choose("videos/big.mp4", "Delete");
    QCOMPARE(answerer.opened(), 1);
    // Removed on a task; the tree and the views then lose it, with no analysis.
    QTRY_VERIFY(fileRow("videos/big.mp4") == nullptr);
    QVERIFY(!fs::exists(path("videos/big.mp4")));
    QVERIFY(fs::exists(path("videos/clip.MP4")));
    QCOMPARE(largest()->topLevelItemCount(), 13);
    QTRY_VERIFY(!tab->removalInProgress());
    QCOMPARE(world->analyses.load(), 1);
    QCOMPARE(tab->statusLabel->text(), q("Deleted " + path("videos/big.mp4") + ", 4.88 KB freed"));
    // 10045 - 5000 leaves 5045. The .mp4 type keeps the 3000 bytes of clip.MP4, which is 2.93 KB
    // and still more than .pdf, so it stays first.
    QCOMPARE(tab->rootData->Size, kAllBytes - 5000);
    QCOMPARE(largest()->topLevelItem(0)->text(gui::LargeFileItem::kPathColumn), q(path("videos/clip.MP4")));
    QCOMPARE(types()->topLevelItem(0)->text(gui::FileTypeItem::kSizeColumn), "2.93 KB");
  }

  // The same question and fallback as for a directory; the file goes to the
  // recycle bin only while it is the one measured.
  void recycleBinTakesTheFileOrOffersPermanentDeletion() {
    analyze();
    std::vector<std::string> trashed;
    // This recycle bin notes what it was asked to take and then refuses, which leads to the offer
    // of permanent deletion.
    world->trash = [&trashed](const std::string& target) -> platform::MaybeError {
      trashed.push_back(target);
      return platform::Error("the volume has none");
    };
    SeenMessageBox question;
    SeenMessageBox fallback;
    {
      // The handlers answer boxes in the order they open. Enter takes the fallback's default
      // button, and the checks below find the file still there, so the default must be the one
      // that deletes nothing.
      guitest::ModalAnswerer answerer(
          {guitest::answerMessageBox(question, QMessageBox::Yes), guitest::pressEnter(fallback)});
      choose("videos/big.mp4", "Move to Recycle Bin");
      QCOMPARE(answerer.opened(), 2);
    }
    QCOMPARE(question.text, q("Move " + path("videos/big.mp4") + " to the Recycle Bin?"));
    QCOMPARE(fallback.icon, QMessageBox::Warning);
    QCOMPARE(fallback.text, q("The Recycle Bin could not take " + path("videos/big.mp4") +
                              ": the volume has none\n\nDelete it permanently instead?"));
    QCOMPARE(fallback.parent, tab.get());
    QCOMPARE(trashed, std::vector<std::string>{path("videos/big.mp4")});
    QVERIFY(fs::exists(path("videos/big.mp4")));
    QVERIFY(fileRow("videos/big.mp4") != nullptr);
    QCOMPARE(world->analyses.load(), 1);

    // A file of another size is not the one measured: refused before the recycle bin sees it.
    drive->WriteFile("videos/big.mp4", std::string(4999, 'y'));
    SeenMessageBox failure;
    {
      guitest::ModalAnswerer answerer({yes(), guitest::answerMessageBox(failure, QMessageBox::Ok)});
      choose("videos/big.mp4", "Move to Recycle Bin");
    }
    QCOMPARE(failure.title, "Delete Failed");
    QVERIFY2(failure.text.startsWith("Failed to delete file:\n"), qPrintable(failure.text));
    // Still one entry, from the first attempt: the changed file never reached the recycle bin.
    QCOMPARE(trashed.size(), std::size_t{1});
    QVERIFY(fs::exists(path("videos/big.mp4")));

    // From here the recycle bin succeeds by really removing the file, so the views must lose the
    // row.
    world->trash = [&trashed](const std::string& target) -> platform::MaybeError {
      trashed.push_back(target);
      return std::filesystem::remove(target) ? std::nullopt : platform::MaybeError(platform::Error("gone"));
    };
    {
      guitest::ModalAnswerer answerer({yes()});
      choose("videos/clip.MP4", "Move to Recycle Bin");
      QCOMPARE(answerer.opened(), 1);
    }
    QCOMPARE(trashed.back(), path("videos/clip.MP4"));
    QTRY_VERIFY(!tab->removalInProgress());
    QVERIFY(fileRow("videos/clip.MP4") == nullptr);
    QCOMPARE(tab->statusLabel->text(), q("Moved " + path("videos/clip.MP4") + " to the Recycle Bin"));
    QCOMPARE(world->analyses.load(), 1);
  }

  // Whatever stands at the path now is not the file the analysis measured: it stays.
  void deleteRefusesWhatReplacedTheFile_data() {
    QTest::addColumn<QString>("replacement");
    QTest::newRow("a link to a file of the same size") << "link";
    QTest::newRow("a file of another size") << "resized";
    QTest::newRow("a directory") << "directory";
  }
  // The identity the analysis listed for a largest file, if any.
  std::optional<platform::EntryIdentity> listedIdentity(const std::string& file) const {
    for (const auto& listed : tab->statistics->Largest.Sorted()) {
      if (listed.Path == file) return listed.Identity;
    }
    return std::nullopt;
  }

  void deleteRefusesWhatReplacedTheFile() {
    QFETCH(QString, replacement);
    if (replacement == "link" && !linksAreAvailable()) QSKIP("no file links under Wine");
    analyze();
    testsupport::TempDir outside;
    // As large as the demo file, so a check that followed the link and compared sizes alone would
    // see no change.
    outside.WriteFile("precious.bin", std::string(5000, 'p'));
    const std::string target = path("videos/big.mp4");
    fs::remove(target);
    if (replacement == "link") fs::create_symlink(outside / "precious.bin", target);
    if (replacement == "resized") drive->WriteFile("videos/big.mp4", std::string(4999, 'y'));
    if (replacement == "directory") drive->WriteFile("videos/big.mp4/inside.txt", "inside");

    SeenMessageBox failure;
    // A file listed without its identity (the Windows listing gives none) is
    // examined before the question, and found changed there.
    std::vector<std::function<void(QWidget*)>> answers;
    // The boxes must match what will open: the question and then the failure where an identity is
    // listed, the failure alone where none is.
    if (listedIdentity(target)) answers.push_back(yes());
    answers.push_back(guitest::answerMessageBox(failure, QMessageBox::Ok));
    guitest::ModalAnswerer answerer(answers);
    choose("videos/big.mp4", "Delete");
    QTRY_VERIFY(failure.seen);  // the check runs on a task
    QCOMPARE(failure, (guitest::ExpectedMessageBox{
                          QMessageBox::Critical, "Delete Failed",
                          q("Failed to delete file:\n" + target + ": changed since the analysis; analyze again"),
                          QMessageBox::Ok, tab.get()}));
    QCOMPARE(tab->statusLabel->text(), "Delete failed");
    // symlink_status looks at the link itself, so this asks whether the replacement still stands,
    // not whether its target does. The next check makes sure that the link's target was not harmed
    // either.
    QVERIFY(fs::exists(fs::symlink_status(target)));
    QCOMPARE(fs::file_size(outside / "precious.bin"), std::uintmax_t{5000});
    if (replacement == "directory") QVERIFY(fs::exists(path("videos/big.mp4/inside.txt")));
    QVERIFY(fileRow("videos/big.mp4") != nullptr);
    QCOMPARE(world->analyses.load(), 1);
  }

  // A file already gone is what the user wanted: the views lose it.
  void deleteOfAFileAlreadyGoneUpdatesTheViews() {
    analyze();
    // Listed without its identity (Windows), the file is looked for before any question.
    const bool asked = listedIdentity(path("docs/notes")).has_value();
    fs::remove(path("docs/notes"));
    guitest::ModalAnswerer answerer({yes()});
    choose("docs/notes", "Delete");
    QCOMPARE(answerer.opened(), asked ? 1 : 0);
    QTRY_VERIFY(!tab->removalInProgress());
    QVERIFY(fileRow("docs/notes") == nullptr);
  }

  void nothingDeletesWhileARunIsGoing() {
    analyze();
    QMenu* earlier = rightClick(fileRow("docs/report.pdf"));
    QVERIFY(earlier != nullptr);
    // A guarded pointer, since the action belongs to a menu that may be deleted after it is
    // hidden. It would then become null and not dangle.
    QPointer<QAction> earlierDelete = entry(earlier, "Delete");
    QVERIFY(earlierDelete && earlierDelete->isEnabled());
    earlier->hide();

    guitest::Gate gate;
    world->controlledAnalyze = [&](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress,
                                   const diskanalyzer::AnalysisControl& control,
                                   diskanalyzer::FileStatistics* statistics) {
      gate.wait();
      return diskanalyzer::AnalyzeDisk(root, depth, progress, control, statistics);
    };
    // Declared after the gate, so it runs before the gate is destroyed. The run holds references
    // to locals of this test and must be over before they go.
    auto release = qScopeGuard([&] {  // a failed check must not leave the run waiting
      gate.open();
      guitest::waitForBackgroundTasks();
    });
    tab->analyzeBtn->click();
    {
      guitest::ModalAnswerer answerer({});
      // This entry was enabled when its menu opened, so greying out entries in new menus is not
      // enough: the action itself has to notice the run. With no handlers given, a count of zero
      // shows that it did not even ask.
      earlierDelete->trigger();
      QCoreApplication::processEvents();
      QCOMPARE(answerer.opened(), 0);
    }
    QMenu* during = rightClick(fileRow("docs/report.pdf"));
    QVERIFY(during != nullptr);
    QVERIFY(!entry(during, "Delete")->isEnabled());
    QVERIFY(entry(during, "Copy Location")->isEnabled());
    during->hide();
    QVERIFY(fs::exists(path("docs/report.pdf")));

    gate.open();
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    QVERIFY(guitest::waitForBackgroundTasks());
    // One for the setup and one for the gated run.
    QCOMPARE(world->analyses.load(), 2);  // no run of a removal's own
  }

  void clickingATypeNamesItsExtension() {
    analyze();
    // The view must be the visible page before its rows have a place that can be clicked.
    tab->lowerTabs->setCurrentWidget(tab->fileTypesView);
    QSignalSpy clicked(tab->fileTypesView, &gui::FileTypesView::typeClicked);
    auto click = [&](int row) {
      const QRect rect = types()->visualItemRect(types()->topLevelItem(row));
      QTest::mouseClick(types()->viewport(), Qt::LeftButton, {}, rect.center());
    };
    click(0);
    // Row 2 is (none). The signal carries the bare extension and not the label: "mp4" for .mp4,
    // and an empty text for files without one.
    click(2);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked[0][0].toString(), "mp4");
    QCOMPARE(clicked[1][0].toString(), "");
  }

  // The treemap marks where a type's bytes are, from the directories the statistics list for it.
  void clickingATypeMarksItInTheTreemap() {
    analyze();
    tab->lowerTabs->setCurrentWidget(tab->fileTypesView);
    const QRect rect = types()->visualItemRect(types()->topLevelItem(0));  // .mp4
    QTest::mouseClick(types()->viewport(), Qt::LeftButton, {}, rect.center());
    const auto& marked = tab->treemap->markedType();
    QVERIFY(marked.has_value());
    QCOMPARE(marked->extension, "mp4");
    // Both mp4 files lie in videos, so one directory is listed. Its path is stored as a prefix and
    // must be converted before it can be compared.
    QCOMPARE(marked->directories.size(), std::size_t{1});
    QCOMPARE(diskanalyzer::DirectoryOfPrefix(marked->directories.front().Path), path("videos"));
    // Shows the same tree again without statistics. The old mark must go, and asking for the type
    // afterwards must not bring it back, because there are no directories to mark.
    tab->showResult(tab->rootData);  // a result without statistics has no type to mark
    QVERIFY(!tab->treemap->markedType().has_value());
    tab->highlightType("mp4");
    QVERIFY(!tab->treemap->markedType().has_value());
  }
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerViewsTest)
#include "DiskAnalyzerViewsTest.moc"
