// Delete in the tree updates the shown analysis in place: only the deleted
// directory is measured again, the view stays as the user left it, the
// status says what went and what stayed, and the cache is saved from the
// updated tree. Real temporary directories, the real analysis.

#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <mutex>

#include "DiskAnalyzerFixture.h"
#include "ModalAnswerer.h"
#include "PrivateHome.h"
#include "TempDir.h"
#include "TestClasses.h"
#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/ShownTree.h"
#include "diskanalyzer/TreeUpdate.h"
#include "platform/Path.h"

#ifdef Q_OS_WIN
#include "HeldFile.h"
#else
#include <unistd.h>

#include "OrdinaryUser.h"
#endif

namespace fs = std::filesystem;
using diskanalyzer::DirInfo;

// The tests build a real directory tree in a temporary drive, get its analysis shown in a tab,
// delete a directory through the tab and compare the tab with the disk. Removal goes on after
// deleteDirectory returns, so the tests poll removalInProgress or wait for the failure box before
// they look at the result. The analyse hook that init installs notes each root before it passes
// the call to the real analysis, which lets a test tell a new measurement of one directory from
// one of the whole drive. One test swaps in a hook of its own that holds the analysis at a gate.
class DiskAnalyzerInPlaceDeleteTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<guitest::PrivateHome> home;
  std::unique_ptr<testsupport::TempDir> drive;
  std::unique_ptr<guitest::FakeWorld> world;
  guitest::TestTab tab;
  // The analyse hook appends to the list while the test's own thread may be reading it, so both
  // sides take this lock.
  std::mutex measuredLock;
  std::vector<std::string> measured;  // the roots analysed, in order

  std::string path(const std::string& relative) const { return platform::JoinPath(drive->path(), relative); }

  // Matches on the path of the directory behind the row, not on the text shown. Rows that stand
  // for no directory are passed over, and a path without a row gives null, which the tests use to
  // show that a row has gone.
  QTreeWidgetItem* rowOf(const std::string& dirPath) const {
    for (QTreeWidgetItem* row : guitest::allRows(tab->treeWidget)) {
      if (const DirInfo* dir = gui::dirOfRow(row); dir != nullptr && dir->Path == dirPath) return row;
    }
    return nullptr;
  }

  // Returns a copy made under the lock, so the caller can go through it while an analysis adds
  // more roots.
  std::vector<std::string> measuredRoots() {
    std::lock_guard lock(measuredLock);
    return measured;
  }

  void analyse() {
    tab->onAnalyzeClicked();
    QTRY_VERIFY_WITH_TIMEOUT(tab->statusLabel->text().startsWith("Analysis complete"), 20000);
    QVERIFY(guitest::waitForBackgroundTasks());  // its save
  }

  // The answerer lives only as long as this call, so it clicks Yes in the confirmation but is gone
  // by the time a later box could open. The removal may still be running on return; callers wait
  // for it themselves.
  void deleteAnsweringYes(const std::string& dirPath) {
    guitest::ModalAnswerer answerer(
        {[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); }});
    const DirInfo* dir = diskanalyzer::FindNode(*tab->rootData, dirPath);
    QVERIFY(dir != nullptr);
    tab->deleteDirectory(dir);
  }

 private slots:
  void initTestCase() { home = std::make_unique<guitest::PrivateHome>(); }
  void cleanupTestCase() { home.reset(); }

  void init() {
    drive = std::make_unique<testsupport::TempDir>();
    world = std::make_unique<guitest::FakeWorld>();
    world->drives = {drive->path()};
    measured.clear();
    world->controlledAnalyze =
        [this](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress,
               const diskanalyzer::AnalysisControl& control, diskanalyzer::FileStatistics* statistics) {
          {
            // The lock is released before the analysis starts, so measuredRoots never has to wait
            // for a walk to end.
            std::lock_guard lock(measuredLock);
            measured.push_back(root);
          }
          return diskanalyzer::AnalyzeDisk(root, depth, progress, control, statistics);
        };
  }

  // Background work must end first, since it can still use the world's hooks and the files. The
  // tab then goes before the world whose services it was given, and the directory goes last.
  void cleanup() {
    QVERIFY(guitest::waitForBackgroundTasks());
    tab.reset();
    world.reset();
    drive.reset();
  }

  // big: 40 folders of 10 B, a/deep 300 B, b 50 B (two files); small 5 B.
  void viewHistoryAndCacheFollowTheDeletion() {
    // The names run from d100 to d139. With this many rows the tree is taller than the page, which
    // gives the scroll bar the range that is checked below.
    for (int i = 0; i < 40; ++i) drive->WriteFile("big/d" + std::to_string(100 + i) + "/f.bin", std::string(10, 'f'));
    drive->WriteFile("big/a/deep/one.bin", std::string(300, 'o'));
    drive->WriteFile("big/b/x.bin", std::string(30, 'x'));
    drive->WriteFile("big/b/y.bin", std::string(20, 'y'));
    drive->WriteFile("small/s.bin", std::string(5, 's'));
    tab = guitest::newTab(world->services());
    tab->resize(700, 500);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    analyse();
    // The files add up to 400 + 300 + 50 + 5 = 755 B, so 705 B should be left once b has gone.
    const std::int64_t rootBefore = tab->rootData->Size;

    tab->navigateInto(diskanalyzer::FindNode(*tab->rootData, path("big")));
    rowOf(path("big/a"))->setExpanded(true);
    QScrollBar* scroll = tab->treeWidget->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum());
    tab->treeWidget->setCurrentItem(rowOf(path("big/d120")));
    // Read only after the current row is set, because making a row current can itself scroll the
    // view.
    const int scrolled = scroll->value();
    // Marks where the roots of the first analysis end, so that the comparison below sees just
    // those measured for the deletion.
    const std::size_t analysesBefore = measuredRoots().size();

    deleteAnsweringYes(path("big/b"));
    QTRY_VERIFY_WITH_TIMEOUT(!tab->removalInProgress(), 20000);

    QVERIFY(!fs::exists(path("big/b")));
    // Three entries went, the two files and b itself; none stayed, and 30 + 20 = 50 B were freed.
    QCOMPARE(tab->statusLabel->text(), QString::fromStdString(diskanalyzer::FormatRemoval(3, 0, 50)));
    // Only the deleted directory was measured, before and after: no analysis of the drive.
    const auto roots = measuredRoots();
    QCOMPARE(std::vector<std::string>(roots.begin() + analysesBefore, roots.end()),
             (std::vector<std::string>{path("big/b"), path("big/b")}));
    QCOMPARE(tab->rootData->Size, rootBefore - 50);
    QVERIFY(rowOf(path("big/b")) == nullptr);
    // The view: history, top row, expanded row, selection and scroll position.
    QCOMPARE(tab->navigationStack.size(), std::size_t{2});
    // Compared by address: the history has to point into the tree that is shown now, not into an
    // equal one.
    QCOMPARE(tab->navigationStack.front(), tab->rootData.get());
    QCOMPARE(tab->currentData->Path, path("big"));
    QVERIFY(tab->backBtn->isEnabled());
    QCOMPARE(tab->currentPath->text(), QString::fromStdString(path("big")));
    QVERIFY(rowOf(path("big/a"))->isExpanded());
    QVERIFY(rowOf(path("big/a/deep")) != nullptr);
    QCOMPARE(gui::dirOfRow(tab->treeWidget->currentItem())->Path, path("big/d120"));
    QCOMPARE(scroll->value(), scrolled);
    tab->onBackClicked();
    QCOMPARE(tab->currentData, tab->rootData.get());

    // The cache holds the updated tree.
    QVERIFY(guitest::waitForBackgroundTasks());
    // Read back from disk after the background tasks have ended, so the save that follows the
    // removal is already written.
    auto saved = guitest::realLoader()(drive->path());
    QVERIFY(saved);
    const auto& data = saved.value().Cache.Data;
    QVERIFY(data != nullptr);
    QCOMPARE(data->Size, rootBefore - 50);
    QVERIFY(diskanalyzer::FindNode(*data, path("big/b")) == nullptr);
    QVERIFY(diskanalyzer::FindNode(*data, path("big/a/deep")) != nullptr);
  }

  // Part of the directory cannot go: the message and the status say how
  // much went and what stayed, and the tree shows what is left.
  void partialFailureSaysWhatWasRemovedAndWhatWasLeft() {
    drive->WriteFile("victim/gone.bin", std::string(30, 'g'));
    drive->WriteFile("victim/stuck/held.bin", std::string(20, 'h'));
    drive->WriteFile("keep/k.bin", std::string(5, 'k'));
#ifdef Q_OS_WIN
    testsupport::HeldFile held(path("victim/stuck/held.bin"));
#else
    // A folder of another user, which its files' owner cannot empty.
    testsupport::GiveToOrdinaryUser(drive->path());
    // Removing a file takes write permission on the folder that holds it. With stuck owned by user
    // 0, the ordinary user cannot remove held.bin, while gone.bin, directly in victim, can still
    // go.
    for (const char* mine : {"victim/stuck", "victim/stuck/held.bin"}) QCOMPARE(::lchown(path(mine).c_str(), 0, 0), 0);
    testsupport::RunAsOrdinaryUser user;
    if (!user.switched()) QSKIP("only root can make a folder that its user cannot empty");
#endif
    tab = guitest::newTab(world->services());
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    analyse();
    tab->treeWidget->expandAll();

    // Both records are declared outside the block because they are filled in while the answerer
    // runs and the failure is compared after it has gone.
    guitest::SeenMessageBox question;
    guitest::SeenMessageBox failure;
    {
      guitest::ModalAnswerer answerer(
          {guitest::answerMessageBox(question, QMessageBox::Yes), guitest::answerMessageBox(failure, QMessageBox::Ok)});
      tab->deleteDirectory(diskanalyzer::FindNode(*tab->rootData, path("victim")));
      // Waits inside the block: the failure box opens some time after deleteDirectory has
      // returned, and the answerer must still be there to close it.
      QTRY_VERIFY_WITH_TIMEOUT(failure.seen, 20000);
    }
    // The four entries are victim, gone.bin, stuck and held.bin. Only gone.bin goes, with its 30
    // B; held.bin stays, and so stuck and victim are not empty and stay too.
    const std::string summary = "Deleted 1 of 4 entries, 30 B freed; 3 could not be removed";
    QCOMPARE(failure,
             (guitest::ExpectedMessageBox{QMessageBox::Critical, "Delete Failed",
                                          QString::fromStdString("Failed to delete directory:\n" + summary + ":\n"),
                                          QMessageBox::Ok, tab.get(), guitest::TextMatch::Start}));
    QVERIFY2(failure.text.contains(QString::fromStdString(path("victim/stuck/held.bin"))), qPrintable(failure.text));
    QVERIFY(tab->statusLabel->text().startsWith(QString::fromStdString(summary)));
    QVERIFY(!fs::exists(path("victim/gone.bin")));
    // The tree shows what is left.
    const DirInfo* victim = diskanalyzer::FindNode(*tab->rootData, path("victim"));
    QVERIFY(victim != nullptr);
    QCOMPARE(victim->Size, 20);
    QVERIFY(rowOf(path("victim/stuck")) != nullptr);
    // The 20 B of held.bin and the 5 B of k.bin, so the loss has reached the root as well.
    QCOMPARE(tab->rootData->Size, 25);
  }

  // A second Delete waits for the first removal: none starts while one runs.
  void noSecondRemovalWhileOneRuns() {
    drive->WriteFile("one/a.bin", "a");
    drive->WriteFile("two/b.bin", "b");
    testsupport::Gate gate;
    // Replaces the hook from init. It keeps the removal's measurement waiting at the gate, so the
    // removal is certain to be running when the second Delete comes.
    world->controlledAnalyze =
        [&gate](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress,
                const diskanalyzer::AnalysisControl& control, diskanalyzer::FileStatistics* statistics) {
          gate.wait();
          return diskanalyzer::AnalyzeDisk(root, depth, progress, control, statistics);
        };
    tab = guitest::newTab(world->services());
    // The tree is analysed directly and handed to the tab, since a run started from the page would
    // wait at the closed gate.
    tab->showResult(diskanalyzer::PrepareForShowing(diskanalyzer::AnalyzeDisk(drive->path(), 255).value()));
    deleteAnsweringYes(path("one"));
    QVERIFY(tab->removalInProgress());
    QVERIFY(!tab->analyzeBtn->isEnabled());
    int boxes = 0;
    {
      guitest::ModalAnswerer answerer({[&boxes](QWidget*) { ++boxes; }});
      tab->deleteDirectory(diskanalyzer::FindNode(*tab->rootData, path("two")));
      tab->deleteFile({path("two/b.bin"), 1});
      // Lets events run for a moment, so that a box opened with a delay would be counted too.
      QTest::qWait(50);
    }
    QCOMPARE(boxes, 0);
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->removalInProgress(), 20000);
    QVERIFY(tab->analyzeBtn->isEnabled());
    QVERIFY(!fs::exists(path("one")));
    QVERIFY(fs::exists(path("two/b.bin")));
  }
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerInPlaceDeleteTest)
#include "DiskAnalyzerInPlaceDeleteTest.moc"
