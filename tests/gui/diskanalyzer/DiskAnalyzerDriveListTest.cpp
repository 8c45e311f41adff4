// The drive list across starts: each drive or folder shows its own cached
// analysis when chosen, and folders analysed with "Folder…" stay listed
// until removed.

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <chrono>

#include "DiskAnalyzerFixture.h"
#include "PrivateHome.h"
#include "TempDir.h"
#include "TestClasses.h"
#include "diskanalyzer/AnalysisStore.h"
#include "diskanalyzer/Cache.h"
#include "gui/diskanalyzer/KeptFolders.h"
#include "platform/Path.h"

namespace {

// Works a real page through its combo box of drives and kept folders. The first test saves one
// tree per drive straight through AnalysisStore and lets the page's real loader read them back.
// The second builds three pages in turn over one FakeWorld, so an entry that a later page lists
// beyond the world's drives must have been kept outside the page. Both run inside the PrivateHome
// that lasts from initTestCase to cleanupTestCase.
QStringList items(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts.append(combo->itemText(i));
  return texts;
}

// The menu a right-click on the drive list opens, if any.
QMenu* rightClick(QComboBox* combo) {
  const QPoint position = combo->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, position, combo->mapToGlobal(position));
  QCoreApplication::sendEvent(combo, &event);
  // findChildren also returns hidden menus from earlier clicks, hence the visibility check. The
  // menu must be open when sendEvent returns, so this works only for one shown without blocking.
  for (QMenu* menu : combo->findChildren<QMenu*>()) {
    if (menu->isVisible()) return menu;
  }
  return nullptr;
}

}  // namespace

class DiskAnalyzerDriveListTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { home_ = std::make_unique<guitest::PrivateHome>(); }
  void cleanupTestCase() { home_.reset(); }
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }

  void eachDriveShowsItsOwnCachedAnalysis() {
    for (const char* drive : {"C:\\", "D:\\"}) {
      // The child's name carries the drive letter, "fromC" or "fromD", so a row's text tells whose
      // tree is on show.
      const std::string child = platform::JoinPath(drive, std::string("from") + drive[0]);
      auto tree = guitest::makeDirTree({drive, 10, {{child, 10, {}}}});
      auto store = diskanalyzer::AnalysisStore::ForDrive(drive);
      QVERIFY(store);
      QVERIFY(!store.value().Save(tree.get(), diskanalyzer::FileStatistics(), std::chrono::system_clock::now()));
    }
    // Loading once without a page makes a broken save or read fail here, with its message, and not
    // as a timeout further down.
    auto loaded = guitest::realLoader()("C:\\");
    QVERIFY2(loaded, loaded ? "" : loaded.error().Message().c_str());
    QVERIFY(loaded.value().Cache.Data != nullptr);
    QVERIFY(diskanalyzer::IsCacheValid(loaded.value().Cache));
    guitest::FakeWorld world;
    world.drives = {"C:\\", "D:\\", "E:\\"};
    // Must be set before services(), which copies the loader into its function.
    world.loadAnalysis = guitest::realLoader();
    auto tab = guitest::newTab(world.services());
    tab->show();
    QTRY_COMPARE(tab->currentPath->text(), "C:\\");

    // Chosen as the user chooses: the keyboard on the list.
    tab->driveCombo->setFocus();
    // The key press makes the combo emit activated, as a user's choice does; setCurrentIndex would
    // not.
    QTest::keyClick(tab->driveCombo, Qt::Key_Down);
    QCOMPARE(tab->driveCombo->currentText(), "D:\\");
    QTRY_COMPARE(tab->currentPath->text(), "D:\\");
    QCOMPARE(guitest::childTexts(tab->treeWidget->topLevelItem(0), 0), QStringList({"fromD"}));
    QVERIFY(tab->statusLabel->text().startsWith("Loaded cached data"));
    QCOMPARE(world.analyses.load(), 0);

    // A drive with no cached analysis leaves the view as it is.
    QTest::keyClick(tab->driveCombo, Qt::Key_Down);
    // No change is expected, so there is nothing to poll for: the loading task has to end, and
    // what it posted be handled, before the comparison means anything.
    QVERIFY(guitest::waitForBackgroundTasks());
    QCoreApplication::processEvents();
    QCOMPARE(tab->currentPath->text(), "D:\\");
  }

  void foldersStayListedAcrossStartsUntilRemoved() {
    testsupport::TempDir folder;
    guitest::FakeWorld world;
    world.drives = {"C:\\"};
    world.chosenFolder = folder.path();
    world.analyze =
        [](const std::string& root, int,
           const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<diskanalyzer::DirInfo>> {
      return guitest::makeDirTree({root, 1, {}});
    };
    {
      auto tab = guitest::newTab(world.services());
      tab->folderBtn->click();
      QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
      QVERIFY(guitest::waitForBackgroundTasks());
    }
    auto tab = guitest::newTab(world.services());
    const QString kept = QString::fromStdString(folder.path());
    QCOMPARE(items(tab->driveCombo), QStringList({"C:\\", kept}));

    // Only a kept folder has the entry; a drive has no menu.
    tab->driveCombo->setCurrentIndex(0);
    QVERIFY(rightClick(tab->driveCombo) == nullptr);
    tab->driveCombo->setCurrentIndex(1);
    QMenu* menu = rightClick(tab->driveCombo);
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().front()->text(), "Remove from list");
    menu->actions().front()->trigger();
    menu->hide();
    QCOMPARE(items(tab->driveCombo), QStringList({"C:\\"}));

    // The new page is built before the assignment deletes the old one, so the removal must already
    // hold while the old page lives.
    tab = guitest::newTab(world.services());
    QCOMPARE(items(tab->driveCombo), QStringList({"C:\\"}));
    QVERIFY(gui::keptFolders().empty());
  }

 private:
  std::unique_ptr<guitest::PrivateHome> home_;
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerDriveListTest)
#include "DiskAnalyzerDriveListTest.moc"
