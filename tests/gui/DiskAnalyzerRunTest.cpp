// The Disk Analyzer page's analysis runs and the cached analysis shown at
// start, with the home directory pointed at a temporary folder.

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "DiskAnalyzerFixture.h"
#include "TempDir.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/Cache.h"
#include "platform/Environment.h"
#include "platform/Path.h"

using diskanalyzer::DirInfo;
using guitest::DirSpec;
using Clock = std::chrono::steady_clock;

namespace {

// Every list of children in decreasing size order, all the way down.
bool largestFirstThroughout(const DirInfo& dir) {
  for (std::size_t i = 0; i < dir.Children.size(); ++i) {
    // Only an increase fails, so ties pass: 5000, 100, 100 holds, while 100, 5000 is refused at i
    // = 1. A directory without children holds trivially.
    if (i > 0 && dir.Children[i - 1]->Size < dir.Children[i]->Size) return false;
    if (!largestFirstThroughout(*dir.Children[i])) return false;
  }
  return true;
}

// The status line's texts in the order they appeared, with the time each was first seen.
struct StatusLog {
  struct Entry {
    QString text;
    // Counted from the start of watch(), not from the click, and only as exact as the polling: a
    // text replaced between two polls is never logged.
    double seconds;
  };
  // Neighbouring entries always differ, since a text is added only when it is not the last one's.
  std::vector<Entry> entries;

  // Watches `label` until `until` holds for its text, then `settle` seconds more.
  void watch(QLabel* label, const std::function<bool(const QString&)>& until, double settle = 0,
             double limit = 30) {
    const auto start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // Set once, at the first match, so a later change of the text does not prolong the wait.
    std::optional<double> doneAt;
    // With settle at 1.7 and a match at 3.3 s, polling goes on to 5.0 s. Reaching the limit ends
    // the loop without an error, so callers must check the entries themselves.
    while (seconds() < limit && (!doneAt || seconds() < *doneAt + settle)) {
      // Logged before `until` is tried, so the text that ends the watch is in the list too.
      if (entries.empty() || entries.back().text != label->text()) entries.push_back({label->text(), seconds()});
      if (!doneAt && until(label->text())) doneAt = seconds();
      // Runs the event loop; with a plain sleep, neither timers nor results posted to this thread
      // could change the label.
      QTest::qWait(5);
    }
  }
};

// Group 1 is the whole duration, 2 to 4 are its optional hours, minutes and fraction, and 5 is the
// size: "Analysis complete in 3.25s: 1.21 KB used" gives "1.21 KB". Adding a group before the last
// one shifts the number that callers use.
QString completionPattern() { return "^Analysis complete in (0s|\\d+ms|(\\d+h)?(\\d+m)?\\d+(\\.\\d+)?s): (.+) used$"; }

}  // namespace

// The tests share one home directory. Qt Test calls initTestCase once, and init and cleanup around
// each test and each data row; waiting in cleanup keeps a late save of one test from appearing in
// the folder of the next.
class DiskAnalyzerRunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    home_ = std::make_unique<testsupport::TempDir>();
    // Windows programs find the home in USERPROFILE and POSIX ones in HOME; with both set, the
    // test keeps away from the user's own data on either.
    QVERIFY(platform::SetEnvironment("USERPROFILE", home_->path()));
    QVERIFY(platform::SetEnvironment("HOME", home_->path()));
  }

  // Before the first test there is no such folder, which remove_all accepts without an error.
  void init() { std::filesystem::remove_all(*home_ / ".tarnwick"); }

  // Qt Test calls this even after a failed check has returned from the test early.
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }

  void constructionBuildsThePage() {
    guitest::FakeWorld world;
    world.drives = {"C:\\", "D:\\", "F:\\"};
    auto tab = guitest::newTab(world.services());

    // Everything in the layout is found by position, so a widget inserted on the page shifts the
    // indices below. Each cast is verified before its result is used, because a failed QVERIFY
    // leaves the test.
    auto* layout = qobject_cast<QVBoxLayout*>(tab->layout());
    QVERIFY(layout != nullptr);
    auto* topRow = qobject_cast<QHBoxLayout*>(layout->itemAt(0)->layout());
    QVERIFY(topRow != nullptr);
    QCOMPARE(qobject_cast<QLabel*>(topRow->itemAt(0)->widget())->text(), "Select Drive:");
    QCOMPARE(topRow->itemAt(1)->widget(), tab->driveCombo);
    QCOMPARE(topRow->itemAt(2)->widget(), tab->analyzeBtn);
    QCOMPARE(topRow->itemAt(3)->widget(), tab->backBtn);
    QVERIFY(topRow->itemAt(4)->spacerItem() != nullptr);
    QCOMPARE(layout->itemAt(1)->widget(), tab->currentPath);
    QCOMPARE(layout->itemAt(2)->widget(), tab->treeWidget);
    QCOMPARE(layout->itemAt(3)->widget(), tab->progressBar);
    QCOMPARE(layout->itemAt(4)->spacerItem()->sizeHint().height(), 10);
    QCOMPARE(layout->itemAt(5)->widget(), tab->statusLabel);

    QCOMPARE(tab->driveCombo->count(), 3);
    QCOMPARE(tab->driveCombo->itemText(2), "F:\\");
    QCOMPARE(tab->driveCombo->currentText(), "C:\\");
    QCOMPARE(tab->driveCombo->minimumWidth(), 100);
    QCOMPARE(tab->analyzeBtn->text(), "Analyze");
    QCOMPARE(tab->analyzeBtn->minimumSize(), QSize(100, 30));
    QVERIFY(tab->analyzeBtn->isEnabled());
    QCOMPARE(tab->backBtn->text(), QString::fromUtf8("\u2190 Back"));
    QCOMPARE(tab->backBtn->minimumSize(), QSize(80, 30));
    QVERIFY(!tab->backBtn->isEnabled());
    QCOMPARE(tab->currentPath->text(), "");
    QCOMPARE(tab->currentPath->styleSheet(), "QLabel { padding: 5px; font-weight: bold; }");
    QCOMPARE(tab->treeWidget->columnCount(), 3);
    QCOMPARE(tab->treeWidget->headerItem()->text(0), "Folder");
    QCOMPARE(tab->treeWidget->headerItem()->text(1), "Size");
    QCOMPARE(tab->treeWidget->headerItem()->text(2), "Percent");
    QVERIFY(tab->treeWidget->alternatingRowColors());
    QVERIFY(tab->treeWidget->rootIsDecorated());
    QVERIFY(tab->treeWidget->isSortingEnabled());
    QCOMPARE(tab->treeWidget->sortColumn(), 1);
    QCOMPARE(tab->treeWidget->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(tab->treeWidget->uniformRowHeights());
    QCOMPARE(tab->treeWidget->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(tab->treeWidget->topLevelItemCount(), 0);
    // isHidden looks at the widget's own flag. isVisible would also be false for a bar that is
    // merely inside a window not shown.
    QVERIFY(tab->progressBar->isHidden());
    QCOMPARE(tab->progressBar->minimum(), 0);
    // A range of 0 to 0 is how Qt draws a busy bar without a percentage.
    QCOMPARE(tab->progressBar->maximum(), 0);
    QCOMPARE(tab->statusLabel->text(), "Select a drive and click Analyze");
    QCOMPARE(tab->statusLabel->alignment(), Qt::AlignCenter);
    QCOMPARE(tab->statusLabel->styleSheet(), "QLabel { padding: 10px; }");
    QVERIFY(tab->rootData == nullptr && tab->currentData == nullptr && tab->navigationStack.empty());
  }

  void realDrivesAreListedInOrder() {
    auto services = gui::DiskAnalyzerServices::Real();
    // Replaced by a function that does nothing, so this test cannot start a program.
    services.launch = [](const std::string&, const std::vector<std::string>&) {};
    auto tab = guitest::newTab(services);
    QStringList expected;
    for (const std::string& drive : diskanalyzer::GetAvailableDrives()) expected.append(QString::fromStdString(drive));
    QStringList listed;
    for (int i = 0; i < tab->driveCombo->count(); ++i) listed.append(tab->driveCombo->itemText(i));
    QCOMPARE(listed, expected);
    // A combo box selects the first item it gets and reports -1 while it is empty, as on a machine
    // where no drive is found.
    QCOMPARE(tab->driveCombo->currentIndex(), expected.isEmpty() ? -1 : 0);
  }

  void noDriveMeansNothingToAnalyze() {
    // No drives are set, so the combo box is empty and the click must leave status and button as
    // they were.
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    tab->analyzeBtn->click();
    QCOMPARE(tab->statusLabel->text(), "Select a drive and click Analyze");
    QVERIFY(tab->analyzeBtn->isEnabled());
    QCOMPARE(world.analyses.load(), 0);
  }

  void realRunMeasuresRendersAndSavesLargestFirst() {
    testsupport::TempDir drive;
    drive.WriteFile("big/a.bin", std::string(3000, 'a'));
    // Counts towards big, which comes to 5000 bytes. The two folders of 100 bytes tie, and small
    // is written before alpha so that creation order cannot pass for name order.
    drive.WriteFile("big/deeper/b.bin", std::string(2000, 'b'));
    drive.WriteFile("small/c.bin", std::string(100, 'c'));
    drive.WriteFile("alpha/d.bin", std::string(100, 'd'));
    drive.MakeDirectory("empty");
    drive.WriteFile("top.bin", std::string(50, 't'));
    // 5250 bytes: the files alone, with nothing added for directories.
    const std::int64_t total = 3000 + 2000 + 100 + 100 + 50;

    auto services = gui::DiskAnalyzerServices::Real();
    // The temporary folder poses as the only drive, so the real analysis runs over a tree of known
    // sizes.
    services.listDrives = [&] { return std::vector<std::string>{drive.path()}; };
    services.launch = [](const std::string&, const std::vector<std::string>&) {};
    auto tab = guitest::newTab(services);
    // Lets the search for a cached analysis finish first, so that it cannot touch the page during
    // the run.
    QVERIFY(guitest::waitForBackgroundTasks());  // nothing cached yet

    QTest::mouseClick(tab->analyzeBtn, Qt::LeftButton);
    // Nothing waits between the click and this check, so the click handler itself must set the
    // text and disable the button.
    QCOMPARE(tab->statusLabel->text(), QString::fromStdString("Analyzing " + drive.path() + "..."));
    QVERIFY(!tab->analyzeBtn->isEnabled());

    StatusLog log;
    log.watch(tab->statusLabel, [](const QString& text) { return text.startsWith("Analysis complete"); });
    const QRegularExpressionMatch match = QRegularExpression(completionPattern()).match(tab->statusLabel->text());
    QVERIFY2(match.hasMatch(), qPrintable(tab->statusLabel->text()));
    QCOMPARE(match.captured(5), QString::fromStdString(diskanalyzer::FormatSize(total)));
    QVERIFY(tab->analyzeBtn->isEnabled());
    QVERIFY(tab->progressBar->isHidden());
    // The busy range of 0 to 0 becomes a full bar only after a successful run; the failed run
    // further down keeps the maximum at 0.
    QCOMPARE(tab->progressBar->maximum(), 100);
    QCOMPARE(tab->progressBar->value(), 100);
    QCOMPARE(tab->currentPath->text(), QString::fromStdString(drive.path()));
    QVERIFY(!tab->backBtn->isEnabled());

    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    QVERIFY(top != nullptr);
    // Equal sizes stay in name order; the empty directory is not there.
    QCOMPARE(guitest::childTexts(top, 0), QStringList({"big", "alpha", "small"}));
    // The one row is deeper; a.bin is counted in the size of big but gets no row.
    QCOMPARE(top->child(0)->childCount(), 1);

    QVERIFY(guitest::waitForBackgroundTasks());  // the save
    auto saved = diskanalyzer::LoadCache(drive.path());
    // The message may be evaluated even when the check passes, so error() is asked for only when
    // there is one.
    QVERIFY2(saved.ok(), saved.ok() ? "" : saved.error().Message().c_str());
    QVERIFY(saved.value().Data != nullptr);
    QCOMPARE(saved.value().Data->Size, total);
    QVERIFY(largestFirstThroughout(*saved.value().Data));
    // top.bin adds its 50 bytes to the root without being a child, and the empty directory is left
    // out here as well.
    QCOMPARE(saved.value().Data->Children.size(), std::size_t{3});
    QCOMPARE(saved.value().Data->Children[0]->Path, tab->rootData->Children[0]->Path);
  }

  void relayShowsTheRootAtOnceThenThrottles() {
    guitest::FakeWorld world;
    world.drives = {"R:\\"};
    // Atomic because the analysis writes it while this thread may read it.
    std::atomic<int> reported{0};
    world.analyze = [&](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress)
        -> platform::Result<std::unique_ptr<DirInfo>> {
      // An error here never gives "Analysis complete", so a wrong depth shows up as a watch that
      // runs to its limit and then fails the checks.
      if (depth != 255) return platform::Error("wrong depth");
      progress(root, 0);
      // A slow disk: a new directory every 40 ms for about 3.2 seconds.
      for (int i = 1; i <= 80; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        progress(root + "dir" + std::to_string(i), i);
        reported = i;
      }
      // 1234 / 1024 is 1.205, shown as the 1.21 KB expected below.
      return guitest::makeDirTree({root, 1234, {}});
    };
    auto tab = guitest::newTab(world.services());
    tab->analyzeBtn->click();

    StatusLog log;
    log.watch(
        tab->statusLabel, [](const QString& text) { return text.startsWith("Analysis complete"); },
        1.7 /* longer than a tick: a relay still running would show itself */);

    QVERIFY(log.entries.size() >= 4);
    // Sure to be caught: watch() reads the label before it first lets the event loop run, so no
    // path can have replaced this text yet.
    QCOMPARE(log.entries.front().text, "Analyzing R:\\...");
    QCOMPARE(log.entries[1].text, "Scanning: R:\\");
    QVERIFY2(log.entries[1].seconds < 1.0, "the first path is shown at once");
    // Still the last text after the settling time, so no late path was written over the result.
    QVERIFY(QRegularExpression(completionPattern()).match(log.entries.back().text).hasMatch());
    QVERIFY(log.entries.back().text.endsWith(": 1.21 KB used"));

    // Directory numbers start at 1, so the first one passes.
    int previousNumber = 0;
    // Starts at 1 for the root's path in entries[1]. The loop begins after it and stops before the
    // last entry, the completion text.
    int scanningTexts = 1;
    for (std::size_t i = 2; i + 1 < log.entries.size(); ++i) {
      const QString& text = log.entries[i].text;
      QVERIFY2(text.startsWith("Scanning: R:\\dir"), qPrintable(text));
      // "Scanning: R:\dir37" gives 37. Anything that is not a number gives 0 and fails the next
      // check.
      const int number = text.mid(QString("Scanning: R:\\dir").size()).toInt();
      QVERIFY2(number > previousNumber, "each shown path is newer than the last");
      previousNumber = number;
      ++scanningTexts;
    }
    // Each later show is either a path let through by the 1.2-second gate or
    // one shown on a 1.5-second tick; 80 paths arrived.
    const double running = log.entries.back().seconds - log.entries[1].seconds;
    // The leading 1 is the root's path. For 3.3 seconds this allows 1 + 2 + 2 = 5 shows, the
    // divisions being cut to whole numbers, against the 81 reports made.
    const int mostShows = 1 + static_cast<int>(running / 1.2) + static_cast<int>(running / 1.5);
    QVERIFY2(scanningTexts <= mostShows, qPrintable(QString::number(scanningTexts) + " shows"));
    QVERIFY2(scanningTexts >= 2, "ticks keep the status moving on a slow disk");
    // The throttle drops texts, not reports: the analysis got through all of its calls.
    QCOMPARE(reported.load(), 80);
  }

  void pendingPathWaitsForTheNextTick() {
    guitest::FakeWorld world;
    world.drives = {"T:\\"};
    world.analyze = [&](const std::string& root, int, const diskanalyzer::ProgressCallback& progress)
        -> platform::Result<std::unique_ptr<DirInfo>> {
      progress(root, 0);
      // 100 ms is well within the 1.2-second gate that the root's path has just closed.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      progress(root + "late", 0);  // inside the gate: held back
      // Keeps the run going to about 2.6 s, past the tick at 1.5 s but short of the next at 3.0 s.
      // A shorter run would complete before the held path could be shown.
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      return guitest::makeDirTree({root, 1, {}});
    };
    auto tab = guitest::newTab(world.services());
    tab->analyzeBtn->click();
    StatusLog log;
    log.watch(tab->statusLabel, [](const QString& text) { return text.startsWith("Analysis complete"); });

    QStringList texts;
    for (const auto& entry : log.entries) texts.append(entry.text);
    // mid() copes with a shorter list, and a mismatch leaves the test here, before entries[2] is
    // read.
    QCOMPARE(texts.mid(0, 3), QStringList({"Analyzing T:\\...", "Scanning: T:\\", "Scanning: T:\\late"}));
    // Shown by the tick 1.5 seconds after the relay started, not by another report.
    QVERIFY2(log.entries[2].seconds - log.entries[1].seconds > 1.2, qPrintable(QString::number(log.entries[2].seconds)));
    // The fourth text is the completion, so no further path was shown.
    QCOMPARE(texts.size(), 4);
  }

  void failedRunShowsTheErrorAndKeepsTheTree() {
    guitest::FakeWorld world;
    world.drives = {"X:\\"};
    world.analyze = [](const std::string&, int, const diskanalyzer::ProgressCallback&)
        -> platform::Result<std::unique_ptr<DirInfo>> {
      // Wrap puts its text before the cause's, which gives the "analysis failed: disk gone" in the
      // status.
      return platform::Error::Wrap("analysis failed", platform::Error("disk gone"));
    };
    auto tab = guitest::newTab(world.services());
    std::shared_ptr<DirInfo> shown = guitest::makeDirTree({"X:\\", 10, {{"X:\\a", 10, {}}}});
    // Puts a tree on the page first, so that there is something the failure could wrongly clear.
    tab->showResult(shown);

    tab->analyzeBtn->click();
    QTRY_COMPARE(tab->statusLabel->text(), "Error: analysis failed: disk gone");
    QVERIFY(tab->analyzeBtn->isEnabled());
    QVERIFY(tab->progressBar->isHidden());
    QCOMPARE(tab->progressBar->maximum(), 0);
    // Compares pointers: the very same tree must remain, not an equal one.
    QCOMPARE(tab->rootData, shown);
    QCOMPARE(guitest::allRows(tab->treeWidget).size(), std::size_t{2});
    // Without this wait, a save still under way would escape the next check.
    QVERIFY(guitest::waitForBackgroundTasks());
    QVERIFY(!QFile::exists(QString::fromStdString(diskanalyzer::GetCachePath("X:\\"))));
  }

  void runKeepsItsDriveWhenTheSelectionChanges() {
    testsupport::TempDir first;
    testsupport::TempDir second;
    first.WriteFile("f.bin", "12345");
    guitest::FakeWorld world;
    world.drives = {first.path(), second.path()};
    guitest::Gate gate;
    // Written by the run and read here only after the background tasks have ended, so it needs no
    // lock.
    std::string analysed;
    world.analyze = [&](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress) {
      analysed = root;
      // Holds the run open until the selection has changed; otherwise it could finish first and
      // the test would prove nothing.
      gate.wait();
      return diskanalyzer::AnalyzeDisk(root, depth, progress);
    };
    auto tab = guitest::newTab(world.services());
    tab->analyzeBtn->click();
    QVERIFY(!tab->analyzeBtn->isEnabled());  // no second click while it runs
    // A child of a tab that is not shown is never visible, so the bar's visibility counts only
    // when the tab itself is visible.
    QVERIFY(tab->progressBar->isVisible() || !tab->isVisible());
    QCOMPARE(tab->progressBar->maximum(), 0);
    tab->driveCombo->setCurrentIndex(1);
    gate.open();

    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    QVERIFY(tab->statusLabel->text().endsWith(": 5 B used"));
    QVERIFY(guitest::waitForBackgroundTasks());
    QCOMPARE(analysed, first.path());
    QVERIFY(diskanalyzer::LoadCache(first.path()).ok());
    // No analysis under the second drive: the save, too, went by the drive chosen at the click.
    QVERIFY(!diskanalyzer::LoadCache(second.path()).ok());
  }

  void overlappingRunsShowWhicheverFinishedLast() {
    guitest::FakeWorld world;
    world.drives = {"O:\\"};
    guitest::Gate firstGate;
    guitest::Gate secondGate;
    std::atomic<int> calls{0};
    world.analyze = [&](const std::string& root, int, const diskanalyzer::ProgressCallback&)
        -> platform::Result<std::unique_ptr<DirInfo>> {
      // Gates go by the order in which the runs get here, whichever request each came from. The
      // sizes 111 and 222 then tell the two results apart.
      if (++calls == 1) {
        firstGate.wait();
        return guitest::makeDirTree({root, 111, {}});
      }
      secondGate.wait();
      return guitest::makeDirTree({root, 222, {}});
    };
    auto tab = guitest::newTab(world.services());
    tab->showResult(guitest::makeDirTree({"O:\\", 1, {}}));
    tab->analyzeBtn->click();
    tab->reanalyzeCurrentDirectory();  // as a deletion does while a run is going
    // Both runs must be inside analyze before a gate opens, or they would not overlap.
    QTRY_COMPARE(calls.load(), 2);

    // Opened in reverse, so the run that entered first finishes last.
    secondGate.open();
    QTRY_VERIFY(tab->statusLabel->text().endsWith(": 222 B used"));
    QVERIFY(tab->analyzeBtn->isEnabled());  // the first completion enables it
    firstGate.open();
    QTRY_VERIFY(tab->statusLabel->text().endsWith(": 111 B used"));
    // The later completion replaces the tree, even though its run entered first.
    QCOMPARE(tab->rootData->Size, 111);
    QVERIFY(guitest::waitForBackgroundTasks());
    QVERIFY(diskanalyzer::LoadCache("O:\\").ok());  // the two saves did not mangle the file
  }

  void cachedAnalysisAtStart_data() {
    // The text written to the cache file before the page is built.
    QTest::addColumn<QString>("file");  // of C:\, the first drive, unless noted
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("shown");
    // Compared only in rows where the tree is shown; the others leave it empty.
    QTest::addColumn<QString>("status");
    // The child's path as this platform joins it, as a JSON string's text.
    const QString child = QString::fromStdString(platform::JoinPath("C:\\", "temp22")).replace("\\", "\\\\");
    // Backslashes are escaped twice: four in this source are two in the file, which JSON reads as
    // the single one in C:\.
    const QString tree = "\"data\": {\"path\": \"C:\\\\\", \"size\": 400, \"children\": ["
                         "{\"path\": \"" + child + "\", \"size\": 400, \"children\": []}]}";
    // Builds a UTC time with whole seconds; dropping the fraction can only make the stamp older,
    // never younger.
    auto stamped = [](qint64 secondsAgo) {
      return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate);
    };
    // One minute short of the limit. The hours are cut, not rounded, so 23 h 59 min reads as 23
    // hours.
    QTest::newRow("23 h 59 min old is shown")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", %2}").arg(stamped(23 * 3600 + 59 * 60), tree)
        << "C:\\" << true << "Loaded cached data (23 hours ago): 400 B used";
    QTest::newRow("5 minutes old")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", %2}").arg(stamped(5 * 60), tree) << "C:\\"
        << true << "Loaded cached data (5 minutes ago): 400 B used";
    // Exactly at the limit when the stamp is made, and a little over it by the time the page reads
    // it, so the age cannot fall below 24 hours.
    QTest::newRow("24 h old is not")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", %2}").arg(stamped(24 * 3600), tree) << "C:\\"
        << false << "";
    QTest::newRow("null data is ignored")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", \"data\": null}").arg(stamped(60)) << "C:\\"
        << false << "";
    QTest::newRow("cut off is ignored")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"C:\\\\\", \"data\": {\"path\": \"C:\\\\\", \"si").arg(stamped(60))
        << "C:\\" << false << "";
    // The file is fresh and complete but saved for the second drive, so age or damage cannot be
    // why it is not shown.
    QTest::newRow("another drive's is never looked at")
        << QString("{\"timestamp\": \"%1\", \"drive_path\": \"D:\\\\\", %2}").arg(stamped(60), tree) << "D:\\" << false
        << "";
  }
  void cachedAnalysisAtStart() {
    QFETCH(QString, file);
    QFETCH(QString, drive);
    QFETCH(bool, shown);
    QFETCH(QString, status);
    QFile cache(QString::fromStdString(diskanalyzer::GetCachePath(drive.toStdString())));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write(file.toUtf8() + "\n");
    // Gets the text out of the buffer; the page could otherwise find an empty file.
    cache.close();

    guitest::FakeWorld world;
    world.drives = {"C:\\", "D:\\"};
    auto tab = guitest::newTab(world.services());
    QVERIFY(guitest::waitForBackgroundTasks());
    // The task being over does not mean that its result has reached the page; this handles events
    // still queued for this thread.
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
    // The stack holds plain pointers into the tree that rootData owns. With the root as its only
    // entry there is nothing to go back to, hence the disabled button.
    QCOMPARE(tab->navigationStack, std::vector<DirInfo*>{tab->rootData.get()});
    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    QCOMPARE(top->text(0), "C:\\");
    // The root's row shows its full path, a child's only its name.
    QCOMPARE(guitest::childTexts(top, 0), QStringList({"temp22"}));
    // The loaded tree is linked up again.
    QVERIFY(tab->rootData->Parent == nullptr);
    QCOMPARE(tab->rootData->Children[0]->Parent, tab->rootData.get());
  }

  void restoreParentPointersLinksEveryLevel() {
    std::unique_ptr<DirInfo> tree =
        guitest::makeDirTree({"r", 3, {{"r/a", 2, {{"r/a/x", 2, {}}}}, {"r/b", 1, {}}}});
    // As loaded from a file: no links at all.
    auto unlink = [](auto& self, DirInfo& dir) -> void {
      // Not nullptr, because that is the right value for the root and would hide a root left
      // unset. The address is only compared, never followed.
      dir.Parent = reinterpret_cast<DirInfo*>(&self);  // anything but the right one
      for (auto& child : dir.Children) self(self, *child);
    };
    unlink(unlink, *tree);
    gui::restoreParentPointers(tree.get(), nullptr);
    // A null directory must simply return; the checks after it show that the tree passed as its
    // parent is unchanged.
    gui::restoreParentPointers(nullptr, tree.get());  // skipped
    QVERIFY(tree->Parent == nullptr);
    QCOMPARE(tree->Children[0]->Parent, tree.get());
    QCOMPARE(tree->Children[1]->Parent, tree.get());
    // A grandchild links to its own parent, not to the root, which shows that the parent is handed
    // on at each level.
    QCOMPARE(tree->Children[0]->Children[0]->Parent, tree->Children[0].get());
  }

 private:
  // Kept for the whole run, since the environment variables go on naming its path between tests.
  std::unique_ptr<testsupport::TempDir> home_;
};

// Supplies main() and the application object, which must exist before any widget is made.
QTEST_MAIN(DiskAnalyzerRunTest)
#include "DiskAnalyzerRunTest.moc"
