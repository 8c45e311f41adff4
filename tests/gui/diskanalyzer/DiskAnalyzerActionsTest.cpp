// The Disk Analyzer tree's right-click menu, its five actions and the
// double-click, on real temporary directories. The file manager is never
// started: the page is given a launcher that only records.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <filesystem>

#include "DiskAnalyzerFixture.h"
#include "FileText.h"
#include "ModalAnswerer.h"
#include "PrivateHome.h"
#include "TempDir.h"
#include "TestClasses.h"
#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/Cache.h"
#include "diskanalyzer/ShownTree.h"
#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/RemovalTarget.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace fs = std::filesystem;
using diskanalyzer::DirInfo;
using guitest::SeenMessageBox;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

const QStringList kAllEntries{"Open Location", "Delete", "Move to Recycle Bin", "Properties", "Copy Location"};

// Collects every text the status line shows while it runs, event loop turn by turn.
class StatusRecorder {
 public:
  explicit StatusRecorder(QLabel* label) : label_(label) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
    timer_.start(0);
  }
  const QStringList& texts() {
    note();
    return texts_;
  }

 private:
  void note() {
    if (texts_.isEmpty() || texts_.back() != label_->text()) texts_.append(label_->text());
  }
  QLabel* label_;
  QTimer timer_;
  QStringList texts_;
};

// Keeps a directory's removal failing while it lives. POSIX: the target is
// a path through a file, which not even root can remove. Windows reports
// such a path as missing, so there the target holds a file that is open
// without delete sharing, as an editor or a running program holds one.
class RemovalBlocker {
 public:
  explicit RemovalBlocker([[maybe_unused]] const std::string& heldFile) {
#ifdef Q_OS_WIN
    handle_ = ::CreateFileW(QString::fromStdString(heldFile).toStdWString().c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#endif
  }
  ~RemovalBlocker() {
#ifdef Q_OS_WIN
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#endif
  }
  RemovalBlocker(const RemovalBlocker&) = delete;
  RemovalBlocker& operator=(const RemovalBlocker&) = delete;

  bool holds() const {
#ifdef Q_OS_WIN
    return handle_ != INVALID_HANDLE_VALUE;
#else
    return true;
#endif
  }

 private:
#ifdef Q_OS_WIN
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

}  // namespace

class DiskAnalyzerActionsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<guitest::PrivateHome> home;  // re-analyses save their cache files here
  std::unique_ptr<testsupport::TempDir> drive;
  std::unique_ptr<guitest::FakeWorld> world;
  guitest::TestTab tab;
  std::shared_ptr<const DirInfo> tree;
  std::string failingTarget;
  std::string heldFile;

  std::string path(const std::string& relative) const { return platform::JoinPath(drive->path(), relative); }

  QTreeWidgetItem* rowOf(const std::string& dirPath) const {
    for (QTreeWidgetItem* row : guitest::allRows(tab->treeWidget)) {
      if (const DirInfo* dir = gui::dirOfRow(row); dir != nullptr && dir->Path == dirPath) return row;
    }
    return nullptr;
  }

  const DirInfo* dirOf(const std::string& dirPath) const {
    QTreeWidgetItem* row = rowOf(dirPath);
    return row != nullptr ? gui::dirOfRow(row) : nullptr;
  }

  QPoint centreOf(QTreeWidgetItem* row) const {
    if (row == nullptr) qFatal("no such row");
    return tab->treeWidget->visualItemRect(row).center();
  }

  // A right-click at `position` in the tree's viewport, as the mouse makes it.
  QMenu* rightClick(QPoint position) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // earlier menus
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, tab->treeWidget->viewport()->mapToGlobal(position));
    QCoreApplication::sendEvent(tab->treeWidget->viewport(), &event);
    for (QMenu* menu : tab->treeWidget->findChildren<QMenu*>()) {
      if (menu->isVisible()) return menu;
    }
    return nullptr;
  }

  // Right-clicks the row and clicks the entry, as the user does.
  void choose(QTreeWidgetItem* row, const QString& entry) {
    QMenu* menu = rightClick(centreOf(row));
    QVERIFY(menu != nullptr);
    for (QAction* action : menu->actions()) {
      if (action->text() == entry) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QVERIFY(!menu->isVisible());
        return;
      }
    }
    QFAIL(qPrintable("no entry " + entry));
  }

  // The entries of the row's menu that can be chosen; the menu is closed again.
  QStringList enabledEntries(QTreeWidgetItem* row) {
    QStringList enabled;
    QMenu* menu = rightClick(centreOf(row));
    if (menu == nullptr) return enabled;
    for (QAction* action : menu->actions()) {
      if (action->isEnabled()) enabled.append(action->text());
    }
    menu->hide();
    return enabled;
  }

  bool linksAreAvailable() const { return QSysInfo::kernelType() != "winnt"; }

 private slots:
  void initTestCase() { home = std::make_unique<guitest::PrivateHome>(); }
  void cleanupTestCase() { home.reset(); }

  // drive: victim (200 B: inner 150 B with a read-only file, read-only 50 B), keep (100 B), and the
  // target whose removal a RemovalBlocker makes fail.
  void init() {
    drive = std::make_unique<testsupport::TempDir>();
    drive->WriteFile("victim/inner/data.bin", std::string(150, 'd'));
    drive->WriteFile("victim/locked.bin", std::string(50, 'l'));
    fs::permissions(path("victim/locked.bin"), fs::perms::owner_read);
    drive->WriteFile("keep/k.bin", std::string(100, 'k'));
#ifdef Q_OS_WIN
    drive->WriteFile("busy/held.bin", "held");
    failingTarget = path("busy");
    heldFile = path("busy/held.bin");
#else
    drive->WriteFile("plain.txt", "not a directory");
    failingTarget = path("plain.txt/sub");
    heldFile = path("plain.txt");
#endif

    world = std::make_unique<guitest::FakeWorld>();
    world->drives = {drive->path()};
    // A removal measures again what it removed: nothing when it is gone.
    world->analyze = [](const std::string& root, int,
                        const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      if (!fs::exists(fs::symlink_status(root))) return platform::Error(root + ": gone", platform::ErrorKind::NotFound);
      return guitest::makeDirTree({root, 7, {}});
    };
    tab = guitest::newTab(world->services());
    tree = diskanalyzer::PrepareForShowing(guitest::makeDirTree(
        {drive->path(),
         300,
         {{path("keep"), 100, {}}, {path("victim"), 200, {{path("victim/inner"), 150, {}}}}, {failingTarget, 0, {}}}}));
    tab->showResult(tree);
    tab->resize(800, 600);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    tab->treeWidget->expandAll();
    tab->statusLabel->setText("before");
  }

  void cleanup() {
    QVERIFY(guitest::waitForBackgroundTasks());
    QCoreApplication::processEvents();
    tab.reset();
    world.reset();
    drive.reset();
  }

  void menuListsFiveEntriesForTheClickedRow() {
    QTreeWidgetItem* victim = rowOf(path("victim"));
    tab->treeWidget->setCurrentItem(tab->treeWidget->topLevelItem(0));
    QMenu* menu = rightClick(centreOf(victim));
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->parentWidget(), tab->treeWidget);
    QStringList entries;
    for (QAction* action : menu->actions()) {
      QVERIFY(!action->isSeparator());
      QVERIFY(action->icon().isNull());
      QVERIFY(action->shortcut().isEmpty());
      entries.append(action->text());
    }
    QCOMPARE(entries, kAllEntries);
    QCOMPARE(tab->treeWidget->currentItem(), victim);

    // Closed without a choice: nothing happens; the menu goes when the next one comes.
    QPointer<QMenu> closed(menu);
    menu->hide();
    QCOMPARE(tab->statusLabel->text(), "before");
    QVERIFY(world->launches.empty());
    QVERIFY(rightClick(centreOf(victim)) != nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closed.isNull());
    QCOMPARE(tab->treeWidget->findChildren<QMenu*>().size(), 1);
  }

  void rootsOfDrivesAndVolumesAreNeverDeleted() {
    // A mount point listed as a drive is a root too.
    world->drives = {drive->path(), path("keep")};
    tab = guitest::newTab(world->services());
    tab->showResult(tree);
    tab->resize(800, 600);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    tab->treeWidget->expandAll();

    const QStringList harmless{"Open Location", "Properties", "Copy Location"};
    QCOMPARE(enabledEntries(tab->treeWidget->topLevelItem(0)), harmless);
    QCOMPARE(enabledEntries(rowOf(path("keep"))), harmless);
    QCOMPARE(enabledEntries(rowOf(path("victim"))), kAllEntries);

    // Reached some other way, the action still refuses, before any question.
    SeenMessageBox failure;
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(failure, QMessageBox::Ok)});
    tab->deleteDirectory(dirOf(path("keep")));
    QCOMPARE(failure.title, "Delete Failed");
    QVERIFY2(failure.text.contains("root of a drive or volume"), qPrintable(failure.text));
    QVERIFY(fs::exists(path("keep/k.bin")));
    QCOMPARE(tab->statusLabel->text(), "Delete failed");
    QCOMPARE(world->analyses.load(), 0);

    const std::vector<std::string> roots =
        linksAreAvailable() ? std::vector<std::string>{"/", "//."} : std::vector<std::string>{"C:\\", "d:/"};
    for (const std::string& root : roots) QVERIFY2(gui::isVolumeRoot(root, {}), root.c_str());
    QVERIFY(!gui::isVolumeRoot(path("victim"), {drive->path()}));
    QVERIFY(gui::isVolumeRoot(drive->path() + "/./", {drive->path()}));
  }

  // The cache file stores a name's bytes that are not UTF-8 as U+FFFD, so a
  // loaded row may spell a look-alike sibling: it is refused, not removed.
  // While a run is going nothing deletes: the removal's own re-analysis would
  // be a second run that nobody sees, and would replace the tree later.
  void nothingDeletesWhileARunIsGoing() {
    guitest::Gate gate;
    world->analyze = [&](const std::string& root, int,
                         const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      gate.wait();
      return guitest::makeDirTree({root, 300, {{path("victim"), 200, {}}, {path("keep"), 100, {}}}});
    };
    auto release = qScopeGuard([&] {  // a failed check must not leave the run waiting
      gate.open();
      guitest::waitForBackgroundTasks();
    });
    // A menu opened before the run has its entries enabled.
    QMenu* earlier = rightClick(centreOf(rowOf(path("victim"))));
    QVERIFY(earlier != nullptr);
    QPointer<QAction> earlierDelete;
    QPointer<QAction> earlierRecycle;
    for (QAction* action : earlier->actions()) {
      if (action->text() == "Delete") earlierDelete = action;
      if (action->text() == "Move to Recycle Bin") earlierRecycle = action;
    }
    QVERIFY(earlierDelete && earlierDelete->isEnabled() && earlierRecycle && earlierRecycle->isEnabled());
    earlier->hide();

    tab->onAnalyzeClicked();
    const QString running = tab->statusLabel->text();
    QCOMPARE(running, q("Analyzing " + drive->path() + "..."));
    {
      // Reached another way, they do nothing: no question, no removal, no second run.
      guitest::ModalAnswerer answerer({});
      earlierDelete->trigger();
      earlierRecycle->trigger();
      tab->deleteDirectory(dirOf(path("victim")));
      QCoreApplication::processEvents();
      QCOMPARE(answerer.opened(), 0);
    }
    QVERIFY(fs::exists(path("victim/inner/data.bin")));
    QCOMPARE(tab->statusLabel->text(), running);
    QVERIFY(!tab->analyzeBtn->isEnabled());
    QCOMPARE(enabledEntries(rowOf(path("victim"))), QStringList({"Open Location", "Properties", "Copy Location"}));

    gate.open();
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    QCOMPARE(world->analyses.load(), 1);
    QCOMPARE(enabledEntries(rowOf(path("victim"))), kAllEntries);
  }

  void inexactNameFromTheCacheIsRefused() {
    if (!linksAreAvailable()) QSKIP("Windows names are UTF-16: none holds a byte that is not UTF-8");
    drive->WriteFile("build\xff/object.o", "built");
    drive->WriteFile("build\xEF\xBF\xBD/precious.txt", "the user's own");
    const std::string lossy = path("build\xEF\xBF\xBD");
    auto measured = guitest::makeDirTree({drive->path(), 5, {{path("build\xff"), 5, {}}}});
    QVERIFY(!diskanalyzer::SaveCache(drive->path(), measured.get()));

    world->loadAnalysis = guitest::realLoader();
    tab = guitest::newTab(world->services());
    tab->resize(800, 600);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Loaded cached data"));
    tab->treeWidget->expandAll();
    QVERIFY(rowOf(lossy) != nullptr);

    for (const char* entry : {"Delete", "Move to Recycle Bin"}) {
      SeenMessageBox failure;
      guitest::ModalAnswerer answerer({guitest::answerMessageBox(failure, QMessageBox::Ok)});
      choose(rowOf(lossy), entry);
      QCOMPARE(failure.title, "Delete Failed");
      QVERIFY2(failure.text.contains("analyze the drive again"), qPrintable(failure.text));
      QCOMPARE(tab->statusLabel->text(), "Delete failed");
    }
    QVERIFY(fs::exists(path("build\xEF\xBF\xBD/precious.txt")));
    QVERIFY(fs::exists(path("build\xff/object.o")));
    QCOMPARE(world->analyses.load(), 0);

    // After a fresh analysis the same spelling is exact again, and removable.
    world->analyze = [&](const std::string& root, int,
                         const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      return guitest::makeDirTree({root, 5, {{path("build\xEF\xBF\xBD"), 5, {}}}});
    };
    tab->onAnalyzeClicked();
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    tab->treeWidget->expandAll();
    guitest::ModalAnswerer answerer(
        {[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); }});
    choose(rowOf(lossy), "Delete");
    QTRY_VERIFY(!tab->removalInProgress());
    QVERIFY(!fs::exists(path("build\xEF\xBF\xBD")));
    QVERIFY(fs::exists(path("build\xff/object.o")));
  }

  void aDirectoryReplacedByALinkIsNotDeleted() {
    if (!linksAreAvailable()) QSKIP("no directory links under Wine");
    testsupport::TempDir outside;
    outside.WriteFile("precious.txt", "keep me");
    fs::remove_all(path("keep"));
    fs::create_directory_symlink(outside.path(), path("keep"));
    // Found again before the question, which would show what is there now.
    SeenMessageBox failure;
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(failure, QMessageBox::Ok)});
    choose(rowOf(path("keep")), "Delete");
    QCOMPARE(failure.title, "Delete Failed");
    QCOMPARE(failure.text,
             q("Failed to delete directory:\n" + path("keep") + ": changed since the analysis; analyze again"));
    QVERIFY(fs::is_symlink(path("keep")));
    QVERIFY(fs::exists(outside / "precious.txt"));
  }

  // An analysis names each directory of its tree: one put at a directory's
  // name since, with the same contents, is left in place by Delete and by
  // Move to Recycle Bin; one unchanged goes.
  void aDirectoryReplacedAfterTheAnalysisIsNotDeleted() {
    auto analysed = diskanalyzer::AnalyzeDisk(drive->path(), 255);
    QVERIFY(analysed.ok());
    tab->showResult(diskanalyzer::PrepareForShowing(std::move(analysed).value()));
    tab->treeWidget->expandAll();
    fs::rename(path("keep"), path("moved"));
    drive->WriteFile("keep/k.bin", std::string(100, 'n'));

    for (const char* entry : {"Delete", "Move to Recycle Bin"}) {
      const bool recycling = std::string_view(entry) != "Delete";
      SeenMessageBox question;
      SeenMessageBox failure;
      std::vector<std::function<void(QWidget*)>> answers;
      if (recycling) answers.push_back(guitest::answerMessageBox(question, QMessageBox::Yes));
      answers.push_back(guitest::answerMessageBox(failure, QMessageBox::Ok));
      guitest::ModalAnswerer answerer(answers);
      choose(rowOf(path("keep")), entry);
      QTRY_VERIFY2(failure.seen, entry);
      QCOMPARE(failure.text,
               q("Failed to delete directory:\n" + path("keep") + ": changed since the analysis; analyze again"));
    }
    QCOMPARE(testsupport::ReadFileText(path("keep/k.bin")), std::string(100, 'n'));
    QCOMPARE(world->analyses.load(), 0);

    guitest::ModalAnswerer answerer(
        {[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); }});
    choose(rowOf(path("victim/inner")), "Delete");
    QTRY_VERIFY(!tab->removalInProgress());
    QVERIFY(!fs::exists(path("victim/inner")));
  }

  void rightClickBelowTheRowsShowsNoMenu() {
    QTreeWidgetItem* keep = rowOf(path("keep"));
    tab->treeWidget->setCurrentItem(keep);
    QVERIFY(rightClick(QPoint(10, tab->treeWidget->viewport()->height() - 3)) == nullptr);
    QCOMPARE(tab->treeWidget->currentItem(), keep);
  }

  void deleteAnsweredNoLeavesEverything() {
    SeenMessageBox question;
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::No)});
    choose(rowOf(path("victim")), "Delete");
    QCOMPARE(question,
             (guitest::ExpectedMessageBox{QMessageBox::Warning, "Confirm Delete",
                                          q("Are you sure you want to permanently delete:\n" + path("victim") +
                                            "\n\nSize: 200 B\n\nThis will delete ALL files and subdirectories!"),
                                          QMessageBox::Yes | QMessageBox::No, tab.get()}));
    QVERIFY(fs::exists(path("victim/inner/data.bin")));
    QCOMPARE(tab->statusLabel->text(), "before");
    QCOMPARE(world->analyses.load(), 0);
  }

  void enterAtTheConfirmationDeletesNothing() {
    SeenMessageBox question;
    {
      guitest::ModalAnswerer answerer({guitest::pressEnter(question)});
      choose(rowOf(path("victim")), "Delete");
      QCOMPARE(answerer.opened(), 1);
    }
    QCOMPARE(question.title, "Confirm Delete");
    QVERIFY(fs::exists(path("victim/inner/data.bin")));
    QCOMPARE(world->analyses.load(), 0);
  }

  void deleteAnsweredYesRemovesTheTreeAndUpdatesItInPlace() {
    world->controlledAnalyze = diskanalyzer::AnalyzeDisk;
    testsupport::TempDir outside;
    outside.WriteFile("precious.txt", "keep me");
    if (linksAreAvailable()) fs::create_directory_symlink(outside.path(), path("victim/inner/link"));
    tab->navigateInto(dirOf(path("victim")));  // deleting from inside a directory
    StatusRecorder status(tab->statusLabel);
    SeenMessageBox question;
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::Yes)});

    choose(rowOf(path("victim/inner")), "Delete");
    QVERIFY(question.seen);
    // Measured now: the link counts as itself.
    const std::size_t linkSize = linksAreAvailable() ? outside.path().size() : 0;
    QCOMPARE(question.text.section('\n', 3, 3), q("Size: " + diskanalyzer::FormatSize(150 + linkSize)));
    QTRY_VERIFY(!tab->removalInProgress());
    QVERIFY(!fs::exists(fs::symlink_status(path("victim/inner"))));
    QVERIFY(fs::exists(path("victim/locked.bin")));
    QVERIFY(fs::exists(outside / "precious.txt"));

    // Only the directory is measured, before and after; the rest keeps its sizes.
    QTRY_VERIFY(!tab->removalInProgress());
    QCOMPARE(world->analyses.load(), 2);
    QVERIFY(status.texts().contains(q("Deleting " + path("victim/inner") + "...")));
    const QString entries = linksAreAvailable() ? "3 of 3 entries" : "2 of 2 entries";
    QVERIFY2(tab->statusLabel->text().startsWith("Deleted " + entries + ", "), qPrintable(tab->statusLabel->text()));
    QVERIFY(rowOf(path("victim/inner")) == nullptr);
    // Still inside the directory it was deleted from.
    QCOMPARE(tab->navigationStack.size(), std::size_t{2});
    QCOMPARE(tab->currentData->Path, path("victim"));
    QCOMPARE(tab->currentData->Size, 50);
    QCOMPARE(tab->rootData->Size, 150);
    QVERIFY(tab->backBtn->isEnabled());
  }

  void deletingTheTopRowRemovesTheShownDirectory() {
    tab->navigateInto(dirOf(path("victim")));
    guitest::ModalAnswerer answerer(
        {[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); }});
    choose(tab->treeWidget->topLevelItem(0), "Delete");
    QTRY_VERIFY(!tab->removalInProgress());
    QVERIFY(!fs::exists(path("victim")));
    // What was shown is gone: the view goes up to the directory that held it.
    QCOMPARE(tab->navigationStack.size(), std::size_t{1});
    QCOMPARE(tab->currentData->Path, drive->path());
    QVERIFY(fs::exists(path("keep/k.bin")));
  }

  void deleteWithoutADriveUpdatesTheTree() {
    world->drives.clear();
    tab = guitest::newTab(world->services());
    tab->showResult(tree);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    guitest::ModalAnswerer answerer(
        {[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); }});
    choose(rowOf(path("keep")), "Delete");
    QTRY_VERIFY(!tab->removalInProgress());
    QVERIFY(!fs::exists(path("keep")));
    QVERIFY2(tab->statusLabel->text().startsWith("Deleted "), qPrintable(tab->statusLabel->text()));
    QVERIFY(rowOf(path("keep")) == nullptr);
    QCOMPARE(tab->rootData->Size, 200);
  }

  void deleteOfAnAlreadyRemovedDirectorySucceeds() {
    fs::remove_all(path("keep"));
    guitest::ModalAnswerer answerer(
        {[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); }});
    choose(rowOf(path("keep")), "Delete");
    QTRY_VERIFY(!tab->removalInProgress());
    QVERIFY(rowOf(path("keep")) == nullptr);
    QCOMPARE(tab->rootData->Size, 200);
  }

  // The entry of `file` in the largest files of an analysis of the drive.
  diskanalyzer::LargeFile listedByAnAnalysis(const std::string& file) const {
    diskanalyzer::FileStatistics statistics;
    if (!diskanalyzer::AnalyzeDisk(drive->path(), 255, {}, {}, &statistics).ok()) qFatal("the analysis failed");
    for (const auto& listed : statistics.Largest.Sorted()) {
      if (listed.Path == file) return listed;
    }
    qFatal("%s is not listed", file.c_str());
  }

  // Another file, of `size` bytes modified at `modified`, put at `file`'s name.
  void replaceFile(const std::string& file, std::size_t size, std::int64_t modified) {
    const std::string replacement = path("keep/new.bin");
    drive->WriteFile("keep/new.bin", std::string(size, 'n'));
    fs::last_write_time(replacement,
                        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(modified))));
    fs::rename(replacement, file);
  }

  // Largest files: only the file the analysis listed goes, checked on a
  // background task; one of the same size and time put in its place stays.
  void largestFileDeleteRemovesOnlyTheListedFile() {
    const std::string file = path("keep/k.bin");
    const diskanalyzer::LargeFile listed = listedByAnAnalysis(file);
    if (!listed.Identity) QSKIP("this system's analysis lists no file identities");
    replaceFile(file, 100, listed.Modified);
    {
      SeenMessageBox question;
      SeenMessageBox failure;
      guitest::ModalAnswerer answerer(
          {guitest::answerMessageBox(question, QMessageBox::Yes), guitest::answerMessageBox(failure, QMessageBox::Ok)});
      tab->deleteFile(listed);
      QTRY_VERIFY(failure.seen);
      QCOMPARE(failure.text, q("Failed to delete file:\n" + file + ": changed since the analysis; analyze again"));
      QCOMPARE(testsupport::ReadFileText(file), std::string(100, 'n'));
    }
    // Analysed again, the new file is the one listed, and goes.
    guitest::ModalAnswerer answerer(
        {[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); }});
    tab->deleteFile(listedByAnAnalysis(file));
    QTRY_VERIFY(!fs::exists(file));
    QTRY_COMPARE(tab->statusLabel->text(), q("Deleted " + file + ", 100 B freed"));
    QCOMPARE(tab->rootData->Size, 200);
    QVERIFY(fs::exists(path("victim/locked.bin")));
  }

  // An entry loaded without its identity: the file there now is examined
  // before the question, which names what would go; a file of another size
  // there is refused without one.
  void largestFileKeptWithoutIdentityIsExaminedFirst() {
    const std::string file = path("keep/k.bin");
    const std::int64_t modified = listedByAnAnalysis(file).Modified;
    const diskanalyzer::LargeFile loaded{file, 100, modified, std::nullopt};
    replaceFile(file, 99, modified);
    {
      SeenMessageBox failure;
      guitest::ModalAnswerer answerer({guitest::answerMessageBox(failure, QMessageBox::Ok)});
      tab->deleteFile(loaded);
      QCOMPARE(answerer.opened(), 1);
      QCOMPARE(failure.text, q("Failed to delete file:\n" + file + ": changed since the analysis; analyze again"));
      QVERIFY(fs::exists(file));
    }
    replaceFile(file, 100, modified);
    SeenMessageBox question;
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::Yes)});
    tab->deleteFile(loaded);
    QCOMPARE(question.title, "Confirm Delete");
    QVERIFY2(question.text.contains(q(file)), qPrintable(question.text));
    QTRY_VERIFY(!fs::exists(file));
    QTRY_COMPARE(tab->statusLabel->text(), q("Deleted " + file + ", 100 B freed"));
  }

  void failingDeleteShowsTheErrorAndKeepsTheRows() {
    SeenMessageBox question;
    SeenMessageBox failure;
    // POSIX: a path through a file is found changed before any question.
    const bool asked = !linksAreAvailable();
    guitest::ModalAnswerer answerer(
        asked ? std::vector<std::function<void(QWidget*)>>{guitest::answerMessageBox(question, QMessageBox::Yes),
                                                           guitest::answerMessageBox(failure, QMessageBox::Ok)}
              : std::vector<std::function<void(QWidget*)>>{guitest::answerMessageBox(failure, QMessageBox::Ok)});
    const RemovalBlocker blocker(heldFile);
    QVERIFY(blocker.holds());
    const std::size_t rowsBefore = guitest::allRows(tab->treeWidget).size();
    choose(rowOf(failingTarget), "Delete");
    QTRY_VERIFY(failure.seen);  // after the question, the removal runs on a task
    QCOMPARE(failure,
             (guitest::ExpectedMessageBox{QMessageBox::Critical, "Delete Failed", q("Failed to delete directory:\n"),
                                          QMessageBox::Ok, tab.get(), guitest::TextMatch::Start}));
    QVERIFY2(failure.text.contains(q(heldFile)), qPrintable(failure.text));
    if (asked) {
      // It ran: the status says what went and what was left, and the tree shows what is left.
      QVERIFY2(tab->statusLabel->text().startsWith("Deleted "), qPrintable(tab->statusLabel->text()));
    } else {
      QCOMPARE(tab->statusLabel->text(), "Delete failed");
      QCOMPARE(guitest::allRows(tab->treeWidget).size(), rowsBefore);
    }
    QVERIFY(fs::exists(heldFile));
    // Where it ran, only the target was measured, before and after: never the drive.
    QCOMPARE(world->analyses.load(), asked ? 2 : 0);
  }

  // The private home's own trash, as the freedesktop rules place it.
  void recycleBinMovesTheDirectoryToTheTrash() {
    if (QSysInfo::kernelType() != "linux") QSKIP("the freedesktop trash; Windows' Recycle Bin is the user's own");
    // A target on another volume than the home would use a trash at that volume's root.
    QCOMPARE(QStorageInfo(q(drive->path())), QStorageInfo(q(home->path())));
    home->dir().MakeDirectory(".local/share");
    const std::string trashDir = *home / ".local/share/Trash";
    world->trash = gui::moveToSystemTrash;

    SeenMessageBox question;
    {
      guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::No)});
      choose(rowOf(path("victim")), "Move to Recycle Bin");
      QCOMPARE(answerer.opened(), 1);
    }
    QCOMPARE(question, (guitest::ExpectedMessageBox{QMessageBox::Question, "Move to Recycle Bin",
                                                    q("Move " + path("victim") + " to the Recycle Bin?"),
                                                    QMessageBox::Yes | QMessageBox::No, tab.get()}));
    QVERIFY(fs::exists(path("victim/locked.bin")));
    QVERIFY(!fs::exists(trashDir));
    QCOMPARE(world->analyses.load(), 0);

    {
      guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::Yes)});
      choose(rowOf(path("victim")), "Move to Recycle Bin");
      QCOMPARE(answerer.opened(), 1);  // no notice: nothing is deleted
    }
    QVERIFY(!fs::exists(path("victim")));
    const fs::path trashed = fs::path(trashDir) / "files" / "victim";
    QCOMPARE(testsupport::ReadFileText((trashed / "inner/data.bin").string()), std::string(150, 'd'));
    QCOMPARE(testsupport::ReadFileText((trashed / "locked.bin").string()), std::string(50, 'l'));
    const std::string info = testsupport::ReadFileText(trashDir + "/info/victim.trashinfo");
    QVERIFY2(
        info.find("Path=" + QUrl::toPercentEncoding(q(path("victim")), "/").toStdString() + "\n") != std::string::npos,
        info.c_str());
    QVERIFY(fs::exists(path("keep/k.bin")));
    QTRY_VERIFY(!tab->removalInProgress());
    QCOMPARE(tab->statusLabel->text(), q("Moved " + path("victim") + " to the Recycle Bin"));
    QVERIFY(rowOf(path("victim")) == nullptr);
    QCOMPARE(world->analyses.load(), 1);

    // A link where the directory was is refused, not trashed.
    testsupport::TempDir outside;
    outside.WriteFile("precious.txt", "keep me");
    fs::remove_all(path("keep"));
    fs::create_directory_symlink(outside.path(), path("keep"));
    tab->showResult(tree);
    SeenMessageBox failure;
    guitest::ModalAnswerer answerer(
        {guitest::answerMessageBox(question, QMessageBox::Yes), guitest::answerMessageBox(failure, QMessageBox::Ok)});
    choose(rowOf(path("keep")), "Move to Recycle Bin");
    QCOMPARE(failure.title, "Delete Failed");
    QVERIFY2(failure.text.contains("changed since the analysis; analyze again"), qPrintable(failure.text));
    QVERIFY(fs::is_symlink(path("keep")));
    QVERIFY(!fs::exists(fs::path(trashDir) / "files" / "keep"));
  }

  // The Delete key on the current row asks as the menu's Delete does, with
  // the size measured now, and No keeps everything.
  void deleteKeyAsksFirst() {
    SeenMessageBox question;
    tab->statusLabel->setText("before");
    tab->treeWidget->setCurrentItem(rowOf(path("victim")));
    {
      guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::No)});
      QTest::keyClick(tab->treeWidget, Qt::Key_Delete);
      QTRY_COMPARE(answerer.opened(), 1);
    }
    QCOMPARE(question.title, "Confirm Delete");
    QVERIFY2(question.text.contains(q(path("victim") + "\n\nSize: ")), qPrintable(question.text));
    QCOMPARE(tab->statusLabel->text(), "before");
    QVERIFY(fs::exists(path("victim/locked.bin")));
    QCOMPARE(world->analyses.load(), 0);
  }

  // Where the system has no recycle bin for the volume, the user may delete
  // instead, but only by choosing to: Enter keeps everything.
  void recycleBinMissingOffersPermanentDeletion() {
    SeenMessageBox fallback;
    const auto yes = [](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); };
    {
      guitest::ModalAnswerer answerer({yes, guitest::pressEnter(fallback)});
      choose(rowOf(path("victim")), "Move to Recycle Bin");
      QCOMPARE(answerer.opened(), 2);
    }
    QVERIFY(fallback.seen);
    QCOMPARE(fallback.icon, QMessageBox::Warning);
    QCOMPARE(fallback.title, "Move to Recycle Bin");
    QCOMPARE(fallback.text, q("The Recycle Bin could not take " + path("victim") +
                              ": no Recycle Bin in this test\n\nDelete it permanently instead?"));
    QCOMPARE(fallback.buttons, QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(fallback.parent, tab.get());
    QVERIFY(fs::exists(path("victim/locked.bin")));
    QCOMPARE(tab->statusLabel->text(), "before");
    QCOMPARE(world->analyses.load(), 0);
    {
      guitest::ModalAnswerer answerer({yes, guitest::answerMessageBox(fallback, QMessageBox::Cancel)});
      gui::RemovalServices removal = gui::RemovalServices::Real();
      removal.trash = [](const std::string&) { return platform::Error("no trash"); };
      const platform::MaybeError declined = gui::moveToRecycleBin(drive->path(), path("victim"), 0, removal, nullptr);
      QVERIFY(declined && declined->IsCancelled());
    }
    QVERIFY(fs::exists(path("victim/locked.bin")));
    {
      // A move reported done while the directory is still there (a shell
      // that gave up) was not done.
      SeenMessageBox abandoned;
      guitest::ModalAnswerer answerer({yes, guitest::answerMessageBox(abandoned, QMessageBox::Cancel)});
      gui::RemovalServices removal = gui::RemovalServices::Real();
      removal.trash = [](const std::string&) { return platform::MaybeError(); };
      const platform::MaybeError declined = gui::moveToRecycleBin(drive->path(), path("victim"), 0, removal, nullptr);
      QVERIFY(abandoned.seen);
      QCOMPARE(abandoned.text, q("The Recycle Bin could not take " + path("victim") +
                                 ": it is still there after the move\n\nDelete it permanently instead?"));
      QVERIFY(declined && declined->IsCancelled());
      QVERIFY(fs::exists(path("victim/locked.bin")));
    }

    {
      guitest::ModalAnswerer answerer({yes, guitest::answerMessageBox(fallback, QMessageBox::Yes)});
      choose(rowOf(path("victim")), "Move to Recycle Bin");
    }
    QVERIFY(!fs::exists(path("victim")));
    QVERIFY(fs::exists(path("keep/k.bin")));
    QTRY_VERIFY(!tab->removalInProgress());
    QCOMPARE(tab->statusLabel->text(), q("Moved " + path("victim") + " to the Recycle Bin"));
    QVERIFY(rowOf(path("victim")) == nullptr);
    QCOMPARE(world->analyses.load(), 1);
  }

  void recycleBinFailureIsReportedLikeDelete() {
    // Through the fallback where the target is a directory (Windows), at once where it is none.
    SeenMessageBox question;
    SeenMessageBox failure;
    const auto agree = [&failure](QWidget* modal) {
      const bool fallback = qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes) != nullptr;
      guitest::answerMessageBox(failure, fallback ? QMessageBox::Yes : QMessageBox::Ok)(modal);
    };
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::Yes), agree, agree});
    const RemovalBlocker blocker(heldFile);
    QVERIFY(blocker.holds());
    choose(rowOf(failingTarget), "Move to Recycle Bin");
    QCOMPARE(failure.title, "Delete Failed");
    QCOMPARE(tab->statusLabel->text(), "Delete failed");
    QCOMPARE(world->analyses.load(), 0);
  }

  void propertiesShowsOnlyThePath() {
    SeenMessageBox box;
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(box, QMessageBox::Ok)});
    choose(rowOf(path("keep")), "Properties");
    QCOMPARE(box, (guitest::ExpectedMessageBox{QMessageBox::Information, "Properties", q("Path: " + path("keep")),
                                               QMessageBox::Ok, nullptr}));
  }

  void copyLocationPutsExactlyThePath() {
    QGuiApplication::clipboard()->setText("old");
    choose(tab->treeWidget->topLevelItem(0), "Copy Location");
    QCOMPARE(QGuiApplication::clipboard()->text(), q(drive->path()));
    choose(rowOf(path("victim/inner")), "Copy Location");
    QCOMPARE(QGuiApplication::clipboard()->text(), q(path("victim/inner")));
    QCOMPARE(tab->statusLabel->text(), "before");
    gui::copyToClipboard("");
    QCOMPARE(QGuiApplication::clipboard()->text(), q(path("victim/inner")));
  }

  void openLocationStartsTheFileManagerOnce() {
    drive->MakeDirectory("with blanks/inside");
    const std::string blanks = path("with blanks");
    tab->showResult(guitest::makeDirTree({drive->path(), 10, {{blanks, 10, {}}}}));
    choose(rowOf(blanks), "Open Location");
    QCOMPARE(world->launches.size(), std::size_t{1});
    QVERIFY(world->launches[0] == platform::ShowInFileManagerCommand(blanks));
    bool started = false;
    gui::openContainingFolder(
        "", [&started](const platform::Command&) { return started = true; }, nullptr);
    QVERIFY(!started);
  }

  void openLocationWithoutAFileManagerSaysSo() {
    world->fileManagerStarts = false;
    SeenMessageBox failure;
    {
      guitest::ModalAnswerer answerer({guitest::answerMessageBox(failure, QMessageBox::Ok)});
      choose(rowOf(path("keep")), "Open Location");
      QCOMPARE(answerer.opened(), 1);
    }
    QCOMPARE(world->launches.size(), std::size_t{1});
    QCOMPARE(failure.icon, QMessageBox::Warning);
    QCOMPARE(failure.title, "Open Location");
    QCOMPARE(failure.text, q("No file manager could be started to show " + path("keep") + ":\n" +
                             world->launches[0].program + " is not available."));
    QCOMPARE(failure.parent, tab.get());
  }

  void rowWithoutEntryActsOnItsStoredPath() {
    auto* stray = new QTreeWidgetItem(QStringList{"stray"});
    stray->setData(0, Qt::UserRole, "Z:\\stray");
    tab->treeWidget->topLevelItem(0)->addChild(stray);
    choose(stray, "Copy Location");
    QCOMPARE(QGuiApplication::clipboard()->text(), "Z:\\stray");
    // Not in the analysed tree, so never reached from it: refused before any question.
    SeenMessageBox failure;
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(failure, QMessageBox::Ok)});
    choose(stray, "Delete");
    QCOMPARE(failure.title, "Delete Failed");
    QVERIFY2(failure.text.contains("Z:\\stray"), qPrintable(failure.text));
  }

  void doubleClickWalksIntoDirectoriesWithSubdirectories() {
    // What the system sends for a double-click: press, release, double-click, release.
    auto doubleClick = [&](QTreeWidgetItem* row) {
      QWidget* viewport = tab->treeWidget->viewport();
      const QPoint position = centreOf(row);
      auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, position, viewport->mapToGlobal(position), Qt::LeftButton, held, {});
        QCoreApplication::sendEvent(viewport, &event);
      };
      send(QEvent::MouseButtonPress, Qt::LeftButton);
      send(QEvent::MouseButtonRelease, Qt::NoButton);
      send(QEvent::MouseButtonDblClick, Qt::LeftButton);
      send(QEvent::MouseButtonRelease, Qt::NoButton);
    };
    tab->onTreeItemActivated(nullptr);

    doubleClick(rowOf(path("keep")));  // no subdirectories: nothing at all
    QVERIFY(world->launches.empty());
    QCOMPARE(tab->navigationStack.size(), std::size_t{1});

    doubleClick(rowOf(path("victim")));
    QCOMPARE(world->launches.size(), std::size_t{1});
    QVERIFY(world->launches[0] == platform::ShowInFileManagerCommand(path("victim")));
    QCOMPARE(tab->currentData, tree->Children[0].get());
    QCOMPARE(tab->currentData->Path, path("victim"));
    QCOMPARE(tab->statusLabel->text(), q("Current: " + path("victim") + " (200 B)"));
    tab->onBackClicked();

    // The top row pushes the shown directory once more; Back shows it again.
    doubleClick(tab->treeWidget->topLevelItem(0));
    QCOMPARE(world->launches.size(), std::size_t{2});
    QCOMPARE(tab->navigationStack, (std::vector<const DirInfo*>{tree.get(), tree.get()}));
    QVERIFY(tab->backBtn->isEnabled());
    tab->onBackClicked();
    QCOMPARE(tab->currentData, tree.get());
    QVERIFY(!tab->backBtn->isEnabled());
    QCOMPARE(tab->treeWidget->topLevelItem(0)->text(0), q(diskanalyzer::GetBaseName(drive->path())));
  }
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerActionsTest)
#include "DiskAnalyzerActionsTest.moc"
