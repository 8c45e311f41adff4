// Exports and imports on the Disk Analyzer page: "Export…" writes the tree,
// the largest files or the file types as CSV where the user chooses;
// "Open export…" shows an ncdu or gdu export of another machine, read-only.

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CommaLocale.h"
#include "DiskAnalyzerFixture.h"
#include "FileText.h"
#include "ModalAnswerer.h"
#include "PrivateHome.h"
#include "TestClasses.h"
#include "diskanalyzer/Cache.h"
#include "gui/diskanalyzer/LargestFilesView.h"
#include "platform/Path.h"

using diskanalyzer::DirInfo;
using gui::DirTreeItem;
using guitest::ExpectedMessageBox;
using guitest::SeenMessageBox;

namespace {

// Puts the page's CSV exports and its opening of another machine's export through the real writers
// and reader, while FakeWorld answers the file dialogs and supplies the analyses. Written files
// are compared in full, from the UTF-8 byte order mark in kBom to the last line end. Tests that
// expect a message box set up a ModalAnswerer before triggering the action, then check that the
// tree or status shown earlier is still there. The files lie in the PrivateHome made by
// initTestCase, and since saves, reads and writes may run as tasks, the tests poll the page or
// wait for the tasks before comparing.
const std::string kBom = "\xEF\xBB\xBF";

// Binary mode keeps the line ends as given. The temporary stream is closed at the end of the
// statement, so the file is complete when the function returns.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// /srv (462): a.txt, sub (350) holding b.bin and a non-UTF-8 "caf\xE9" (50)
// with c.mp4, docs (100) with d.pdf; "locked", which ncdu could not read,
// and "cache", which it was told to leave out.
const std::string kNcduExport =
    "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1790000000},\n"
    "[{\"name\":\"/srv\"},{\"name\":\"a.txt\",\"asize\":12},\n"
    "[{\"name\":\"sub\"},{\"name\":\"b.bin\",\"asize\":300,\"mtime\":1700000000},\n"
    " [{\"name\":\"caf\xE9\"},{\"name\":\"c.mp4\",\"asize\":50}]],\n"
    "[{\"name\":\"docs\"},{\"name\":\"d.pdf\",\"asize\":100}],\n"
    "[{\"name\":\"locked\",\"read_error\":true}],{\"name\":\"cache\",\"excluded\":\"pattern\"}]]\n";

QStringList enabledEntries(QMenu* menu) {
  QStringList enabled;
  // A missing menu yields a text of its own, so it cannot pass for a menu whose entries are all
  // disabled.
  if (menu == nullptr) return {"no menu"};
  for (QAction* action : menu->actions()) {
    if (action->isEnabled()) enabled.append(action->text());
  }
  // Left open, this menu could be the visible one that the next rightClick finds.
  menu->hide();
  return enabled;
}

// The menu a right-click on `row` of `list` opens.
QMenu* rightClick(QTreeWidget* list, QTreeWidgetItem* row) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // earlier menus
  // A row outside the visible area has a rectangle outside the viewport, and the click would miss
  // it.
  list->scrollToItem(row);
  const QPoint position = list->visualItemRect(row).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, position, list->viewport()->mapToGlobal(position));
  QCoreApplication::sendEvent(list->viewport(), &event);
  for (QMenu* menu : list->findChildren<QMenu*>()) {
    if (menu->isVisible()) return menu;
  }
  return nullptr;
}

}  // namespace

class DiskAnalyzerExportTest : public QObject {
  Q_OBJECT

  std::unique_ptr<guitest::PrivateHome> home;

 private slots:
  void initTestCase() { home = std::make_unique<guitest::PrivateHome>(); }
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }
  void cleanupTestCase() { home.reset(); }

  // The whole tree, parents first, with each directory's change since the
  // analysis before; numbers in no locale's form.
  void treeExportsAsCsvWithTheChanges() {
    // With decimal commas in force, a share formatted by the locale would read 69,2 and split into
    // two CSV fields.
    testsupport::CommaLocale germanNumbers;
    // A saved analysis is read back only with its paths as the analysis spells them.
    const std::string drive = *home / "f";
    // The comma in "y,z" forces the writer to quote that path.
    const std::string a = platform::JoinPath(drive, "a"), x = platform::JoinPath(a, "x"),
                      comma = platform::JoinPath(a, "y,z"), c = platform::JoinPath(drive, "c");
    guitest::FakeWorld world;
    world.drives = {drive};
    const std::vector<guitest::DirSpec> trees{
        {drive, 110, {{a, 60, {{x, 60, {}}}}, {platform::JoinPath(drive, "b"), 50, {}}}},
        {drive, 130, {{a, 90, {{x, 60, {}}, {comma, 30, {}}}}, {c, 40, {}}}}};
    // Each call hands out the next tree. The index sits behind a shared_ptr because std::function
    // copies the lambda, and the copies must go on counting together. There are two trees, so the
    // analysis may run only twice.
    world.analyze = [trees, next = std::make_shared<std::size_t>(0)](
                        const std::string&, int,
                        const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      return guitest::makeDirTree(trees[(*next)++]);
    };
    auto tab = guitest::newTab(world.services());
    for (int run = 0; run < 2; ++run) {
      tab->analyzeBtn->click();
      QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
      // Lets the first run's save end before the second run starts, which needs a saved analysis
      // to compare itself with.
      QVERIFY(guitest::waitForBackgroundTasks());
    }
    QVERIFY(tab->comparison() != nullptr);

    world.exportFile = *home / "tree.csv";
    tab->exportTreeAction->trigger();
    QTRY_COMPARE(tab->statusLabel->text(), QString::fromStdString("Exported to " + world.exportFile));
    QCOMPARE(world.exportDialogs, QStringList({"Export the directory tree"}));
    // The drive grew from 110 to 130, hence +20, and has no parent to take a share of. Folder a
    // went from 60 to 90: +30, and 90 of 130 is 69.2 percent. Below it, x is unchanged with 60 of
    // 90, or 66.7, and "y,z" is new with 30 of 90, or 33.3. Folder c is new with 40 of 130, or
    // 30.8. Folder b exists only in the first tree and gets no line.
    QCOMPARE(testsupport::ReadFileText(world.exportFile), kBom + "Path,Size,On disk,Share of parent,Change\r\n" +
                                                              drive + ",130,,,+20\r\n" + a + ",90,,69.2,+30\r\n" + x +
                                                              ",60,,66.7,0\r\n\"" + comma + "\",30,,33.3,new\r\n" + c +
                                                              ",40,,30.8,new\r\n");
  }

  // The largest files and the file types as their lists show them, in the
  // order the user sorted them; entries without statistics are unavailable.
  void viewsExportWhatTheyShow() {
    testsupport::CommaLocale germanNumbers;
    guitest::FakeWorld world;
    world.drives = {"G:\\"};
    // The plain `analyze` is given no statistics to fill, so this test needs the controlled form.
    world.controlledAnalyze =
        [](const std::string& root, int, const diskanalyzer::ProgressCallback&, const diskanalyzer::AnalysisControl&,
           diskanalyzer::FileStatistics* statistics) -> platform::Result<std::unique_ptr<DirInfo>> {
      statistics->Largest.Offer({"G:\\b \"big\".mp4", 300, 1700000000});
      statistics->Largest.Offer({"G:\\a,small.txt", 100, 1600000000});
      statistics->Types.Add({"mp4", 300, 1});
      statistics->Types.Add({"", 100, 3});
      return guitest::makeDirTree({root, 400, {}});
    };
    auto tab = guitest::newTab(world.services());
    // popup() returns at once where exec() would wait for the menu to close. The states are read
    // with the menu open, after aboutToShow has been emitted, so entries that are updated only
    // then are seen correctly.
    tab->exportBtn->menu()->popup(tab->exportBtn->mapToGlobal(QPoint()));
    QVERIFY(!tab->exportTreeAction->isEnabled());
    QVERIFY(!tab->exportLargestFilesAction->isEnabled());
    tab->exportBtn->menu()->hide();

    tab->analyzeBtn->click();
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    tab->exportBtn->menu()->popup(tab->exportBtn->mapToGlobal(QPoint()));
    QVERIFY(tab->exportTreeAction->isEnabled());
    QVERIFY(tab->exportLargestFilesAction->isEnabled());
    QVERIFY(tab->exportFileTypesAction->isEnabled());
    tab->exportBtn->menu()->hide();

    // By path, "a,small.txt" comes before the larger "b" file, so the exported order shows that
    // the user's sorting was followed and not the size.
    tab->largestFilesView->list->sortByColumn(gui::LargeFileItem::kPathColumn, Qt::AscendingOrder);
    world.exportFile = *home / "largest.csv";
    tab->exportLargestFilesAction->trigger();
    QTRY_COMPARE(tab->statusLabel->text(), QString::fromStdString("Exported to " + world.exportFile));
    // A path with a comma is put in quotes; one with quotes of its own also has them doubled, so
    // "big" becomes ""big"". The dates go through gui::formatModified, which keeps the expected
    // text in the page's own date format.
    QCOMPARE(testsupport::ReadFileText(world.exportFile),
             kBom + "Size,Path,Modified\r\n100,\"G:\\a,small.txt\"," + gui::formatModified(1600000000).toStdString() +
                 "\r\n300,\"G:\\b \"\"big\"\".mp4\"," + gui::formatModified(1700000000).toStdString() + "\r\n");

    world.exportFile = *home / "types.csv";
    tab->exportFileTypesAction->trigger();
    QTRY_COMPARE(tab->statusLabel->text(), QString::fromStdString("Exported to " + world.exportFile));
    // Shares are of the 400 bytes in both types together: 300 is 75.0 percent and 100 is 25.0. The
    // last column is the number of files, 1 and 3.
    QCOMPARE(testsupport::ReadFileText(world.exportFile),
             kBom + "Type,Size,Share,Files\r\n.mp4,300,75.0,1\r\n(none),100,25.0,3\r\n");
    // Just these two titles: opening the menu earlier asked for no file.
    QCOMPARE(world.exportDialogs, QStringList({"Export the largest files", "Export the file types"}));
  }

  // A file that cannot be written: the reason in a message box, nothing
  // left behind; a cancelled dialog writes nothing and says nothing.
  void failedExportSaysWhy() {
    guitest::FakeWorld world;
    world.drives = {"C:\\"};
    auto tab = guitest::newTab(world.services());
    tab->showResult(std::shared_ptr<const DirInfo>(guitest::makeDirTree({"C:\\", 10, {{"C:\\a", 10, {}}}})));
    const QString status = tab->statusLabel->text();

    tab->exportTreeAction->trigger();  // no file chosen
    // Were a write started in spite of the cancelled dialog, it would end here, before the status
    // is compared.
    QVERIFY(guitest::waitForBackgroundTasks());
    QCOMPARE(tab->statusLabel->text(), status);

    // The parent folder does not exist, so the file cannot be created.
    world.exportFile = *home / "no such folder/tree.csv";
    SeenMessageBox failure;
    {
      // Has to exist before the action is triggered, because the box is modal and would otherwise
      // wait for a user.
      guitest::ModalAnswerer answerer({guitest::answerMessageBox(failure, QMessageBox::Ok)});
      tab->exportTreeAction->trigger();
      QTRY_COMPARE(answerer.opened(), 1);
    }
    // Only the start of the text is compared; what follows the line break is the reason for the
    // failure, which this test does not pin down.
    QCOMPARE(failure, (ExpectedMessageBox{QMessageBox::Critical, "Export Failed",
                                          QString::fromStdString("Could not export to " + world.exportFile + ":\n"),
                                          QMessageBox::Ok, tab.get(), guitest::TextMatch::Start}));
    QVERIFY(!exists(world.exportFile));
    QCOMPARE(tab->statusLabel->text(), status);
  }

  // An ncdu export shown as an analysis of that machine's path: tree,
  // largest files and types; where it came from in the title and the
  // status; nothing opened on or deleted from this machine, by menu, key or
  // double-click; never saved as a cache. An analysis afterwards is this
  // machine's again.
  void openedExportIsShownReadOnly() {
    const std::string file = *home / "srv.json";
    writeFile(file, kNcduExport);
    guitest::FakeWorld world;
    world.drives = {"C:\\"};
    world.importFile = file;
    world.analyze = [](const std::string& root, int,
                       const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      return guitest::makeDirTree({root, 10, {{root + "a", 10, {}}}});
    };
    auto tab = guitest::newTab(world.services());
    tab->openExportBtn->click();
    // The button only starts the opening, so the test polls until the page names the file as the
    // export it shows.
    QTRY_COMPARE(QString::fromStdString(tab->shownExport()), QString::fromStdString(file));
    QCOMPARE(world.importDialogs, 1);
    QVERIFY(tab->openExportBtn->isEnabled());
    QCOMPARE(QString::fromStdString(tab->rootData->Path), "/srv");
    // 12 for a.txt, 350 for sub and 100 for docs; "locked" and "cache" add nothing.
    QCOMPARE(tab->rootData->Size, std::int64_t{462});
    QCOMPARE(tab->currentPath->text(), QString::fromStdString("/srv  (from the export " + file + ")"));
    // The unread folder is "locked" and the excluded entry is "cache". The date is the export's
    // own timestamp, 1790000000, not the time it was opened.
    QVERIFY2(
        tab->statusLabel->text().startsWith("Opened the export of /srv (ncdu 1.18, " + gui::formatModified(1790000000) +
                                            ") from " + QString::fromStdString(file) +
                                            ": 462 B used; 1 folder could not be read; 1 entry was excluded by the "
                                            "exporter; another machine's paths"),
        qPrintable(tab->statusLabel->text()));
    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    // Only sub and docs have rows: a.txt is a file, and "locked" is mentioned in the tooltip of
    // the top row instead.
    QCOMPARE(guitest::childTexts(top, DirTreeItem::kSizeColumn), QStringList({"350 B", "100 B"}));
    QVERIFY2(top->toolTip(0).contains("/srv/locked: could not be read on the exporting machine"),
             qPrintable(top->toolTip(0)));
    // a.txt, b.bin, c.mp4 and d.pdf: four files with four different extensions, so both lists have
    // four rows.
    QCOMPARE(tab->largestFilesView->list->topLevelItemCount(), 4);
    QCOMPARE(tab->fileTypesView->list->topLevelItemCount(), 4);

    QTreeWidgetItem* sub = top->child(0);
    QCOMPARE(enabledEntries(rightClick(tab->treeWidget, sub)), QStringList({"Copy Location"}));
    QCOMPARE(enabledEntries(rightClick(tab->largestFilesView->list, tab->largestFilesView->list->topLevelItem(0))),
             QStringList({"Copy Location"}));
    {
      // Counts the boxes for both attempts together. The Delete key must open none, so the single
      // one comes from the direct call to deleteDirectory.
      guitest::ModalAnswerer answerer({});
      tab->treeWidget->setCurrentItem(sub);
      QTest::keyClick(tab->treeWidget, Qt::Key_Delete);
      tab->deleteDirectory(gui::dirOfRow(sub));  // refused, should anything still call it
      QTRY_COMPARE(answerer.opened(), 1);
    }
    QVERIFY(guitest::waitForBackgroundTasks());
    // sub and docs are both still in the tree after the two attempts.
    QCOMPARE(tab->rootData->Children.size(), std::size_t{2});
    // Activating a folder goes into it, which makes the stack /srv and /srv/sub, and must not
    // start a file manager.
    tab->onTreeItemActivated(sub);
    QCOMPARE(tab->navigationStack.size(), std::size_t{2});
    QVERIFY(world.launches.empty());
    QCOMPARE(tab->currentPath->text(), QString::fromStdString("/srv/sub  (from the export " + file + ")"));

    // The path a cache of /srv would have. The tasks were waited for above, so a save begun when
    // the export was opened would have left its file by now.
    auto cache = diskanalyzer::GetCachePath("/srv");
    QVERIFY(cache.ok());
    QVERIFY(!exists(cache.value()));

    tab->analyzeBtn->click();
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    QVERIFY(tab->shownExport().empty());
    QCOMPARE(tab->currentPath->text(), "C:\\");
    // Five enabled entries against the single one of the export: the page treats the rows as this
    // machine's folders again.
    QCOMPARE(enabledEntries(rightClick(tab->treeWidget, tab->treeWidget->topLevelItem(0)->child(0))).size(), 5);
  }

  // An export that is broken or hostile: a clear error, and the analysis
  // shown before stays as it was.
  void brokenExportLeavesTheViewAsItWas() {
    struct Case {
      const char* name;
      std::string text;
    };
    // The cases go wrong in different ways: text that stops in the middle, a well-formed export in
    // which a folder is named "..", and valid JSON that is an object where an export is an array.
    const Case cases[] = {
        {"cut short", kNcduExport.substr(0, kNcduExport.size() / 2)},
        {"a name that climbs out", "[1,2,{},[{\"name\":\"/srv\"},[{\"name\":\"..\"},{\"name\":\"x\",\"asize\":1}]]]"},
        {"not an export", "{\"progname\":\"ncdu\"}"},
    };
    guitest::FakeWorld world;
    world.drives = {"C:\\"};
    auto tab = guitest::newTab(world.services());
    tab->showResult(std::shared_ptr<const DirInfo>(guitest::makeDirTree({"C:\\", 10, {{"C:\\a", 10, {}}}})));
    // A shared copy, not a bare address: it keeps the tree alive, so an equal pointer after a
    // failed opening can only mean the same tree.
    const auto shown = tab->rootData;
    const QString status = tab->statusLabel->text();
    for (const Case& broken : cases) {
      world.importFile = *home / "broken.json";
      // The same file is overwritten for each case, since std::ofstream empties an existing file
      // when it opens it.
      writeFile(world.importFile, broken.text);
      SeenMessageBox failure;
      {
        guitest::ModalAnswerer answerer({guitest::answerMessageBox(failure, QMessageBox::Ok)});
        tab->openExportBtn->click();
        QTRY_COMPARE(answerer.opened(), 1);
      }
      QCOMPARE(failure, (ExpectedMessageBox{QMessageBox::Critical, "Open Export Failed",
                                            QString::fromStdString("Could not open " + world.importFile +
                                                                   " as an ncdu or gdu export:\n"),
                                            QMessageBox::Ok, tab.get(), guitest::TextMatch::Start}));
      QVERIFY2(failure.text.size() > QString::fromStdString(world.importFile).size() + 40, broken.name);
      QCOMPARE(tab->rootData, shown);
      QCOMPARE(tab->treeWidget->topLevelItem(0)->text(DirTreeItem::kFolderColumn), "C:\\");
      QCOMPARE(tab->statusLabel->text(), status);
      QVERIFY(tab->shownExport().empty());
      // The next case needs this too, because click() does nothing on a disabled button.
      QVERIFY(tab->openExportBtn->isEnabled());
    }
  }
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerExportTest)
#include "DiskAnalyzerExportTest.moc"
