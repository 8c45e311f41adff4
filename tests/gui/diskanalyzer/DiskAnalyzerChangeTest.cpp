// The tree's "Change" column: bytes gained or lost since the analysis that
// the last save of the same drive replaced, "new" directories, the removed
// ones under "(removed)" with their old sizes; sortable, hideable, remembered.

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <memory>

#include "DiskAnalyzerFixture.h"
#include "PrivateHome.h"
#include "TestClasses.h"
#include "diskanalyzer/AnalysisStore.h"
#include "diskanalyzer/Cache.h"
#include "gui/diskanalyzer/ChangeColumn.h"
#include "gui/diskanalyzer/HeaderColumnMenu.h"
#include "gui/diskanalyzer/LargestFilesView.h"
#include "platform/Path.h"

using diskanalyzer::DirInfo;
using gui::DirTreeItem;

namespace {

constexpr int kChange = DirTreeItem::kChangeColumn;
const QString kMinus = QString(QChar(0x2212));

// The path of a/b/... below `root`, as the analysis spells it: a saved
// analysis is read back only with its paths so.
std::string at(const std::string& root, std::initializer_list<const char*> names) {
  std::string path = root;
  for (const char* name : names) path = platform::JoinPath(path, name);
  return path;
}

// The first analysis: a (60, holding x) and b (50, holding y).
guitest::DirSpec before(const std::string& drive) {
  return {drive,
          110,
          {{at(drive, {"a"}), 60, {{at(drive, {"a", "x"}), 60, {}}}},
           {at(drive, {"b"}), 50, {{at(drive, {"b", "y"}), 50, {}}}}}};
}
// The second: a grew by a new z, b went, c came.
guitest::DirSpec after(const std::string& drive) {
  return {drive,
          130,
          {{at(drive, {"a"}), 90, {{at(drive, {"a", "x"}), 60, {}}, {at(drive, {"a", "z"}), 30, {}}}},
           {at(drive, {"c"}), 40, {}}}};
}

QTreeWidgetItem* childNamed(QTreeWidgetItem* row, const QString& name) {
  for (int i = 0; i < row->childCount(); ++i) {
    if (row->child(i)->text(DirTreeItem::kFolderColumn) == name) return row->child(i);
  }
  return nullptr;
}

QAction* actionNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

}  // namespace

class DiskAnalyzerChangeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<guitest::PrivateHome> home;

  // A page whose analyses of `drive` return `trees` in turn.
  guitest::TestTab pageAnalysing(guitest::FakeWorld& world, const std::string& drive,
                                 std::vector<guitest::DirSpec> trees) {
    world.drives = {drive};
    world.analyze = [trees, next = std::make_shared<std::size_t>(0)](
                        const std::string&, int,
                        const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      return guitest::makeDirTree(trees[std::min((*next)++, trees.size() - 1)]);
    };
    return guitest::newTab(world.services());
  }

  // One run, through its save.
  static bool analyse(gui::DiskAnalyzerTab& tab) {
    tab.analyzeBtn->click();
    return QTest::qWaitFor([&tab] { return tab.statusLabel->text().startsWith("Analysis complete"); }, 20000) &&
           guitest::waitForBackgroundTasks();
  }

 private slots:
  void initTestCase() { home = std::make_unique<guitest::PrivateHome>(); }
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }
  void cleanupTestCase() { home.reset(); }

  // The second analysis of a drive against the first: the change of each
  // directory, "new" ones, and the removed ones with their old size under
  // "(removed)", also where a directory's own rows are made later; the
  // header's tooltip names the first analysis's date.
  void secondAnalysisShowsWhatGrewAndWhatWent() {
    const std::string drive = *home / "c";
    guitest::FakeWorld world;
    auto tab = pageAnalysing(world, drive, {before(drive), after(drive)});
    QTreeWidget* tree = tab->treeWidget;
    QCOMPARE(tree->headerItem()->text(kChange), "Change");
    // The columns other code relies on stay where they were.
    QCOMPARE(DirTreeItem::headerLabels().mid(0, 4), QStringList({"Folder", "Size", "On disk", "Percent"}));

    QVERIFY(analyse(*tab));
    QVERIFY(tab->comparison() == nullptr);
    QCOMPARE(tree->topLevelItem(0)->text(kChange), "");
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(kChange), "");
    QCOMPARE(tree->headerItem()->toolTip(kChange), "");

    QVERIFY(analyse(*tab));
    QTRY_VERIFY(tab->comparison() != nullptr);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    QCOMPARE(top->text(kChange), "+20 B");
    QCOMPARE(guitest::childTexts(top, DirTreeItem::kFolderColumn), QStringList({"a", "(removed)", "c"}));
    QCOMPARE(guitest::childTexts(top, kChange), QStringList({"+30 B", kMinus + "50 B", "new"}));
    QTreeWidgetItem* removed = childNamed(top, "(removed)");
    QCOMPARE(removed->text(DirTreeItem::kSizeColumn), "50 B");
    QCOMPARE(guitest::childTexts(removed, DirTreeItem::kFolderColumn), QStringList({"b"}));
    QCOMPARE(guitest::childTexts(removed, DirTreeItem::kSizeColumn), QStringList({"50 B"}));
    QCOMPARE(guitest::childTexts(removed, kChange), QStringList({kMinus + "50 B"}));
    QCOMPARE(removed->child(0)->toolTip(DirTreeItem::kFolderColumn),
             QString::fromStdString(at(drive, {"b"}) + "\nremoved since the previous analysis"));

    QTreeWidgetItem* a = childNamed(top, "a");
    a->setExpanded(true);
    QCOMPARE(guitest::childTexts(a, DirTreeItem::kFolderColumn), QStringList({"x", "z"}));
    QCOMPARE(guitest::childTexts(a, kChange), QStringList({"0 B", "new"}));

    // The date of the analysis the change is since: the one the save kept.
    auto store = diskanalyzer::AnalysisStore::ForDrive(drive);
    QVERIFY(store.ok());
    auto previous = diskanalyzer::LoadCacheFileOfDrive(store.value().PreviousFile(), drive);
    QVERIFY(previous.ok());
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(previous.value().Timestamp.time_since_epoch()).count();
    QCOMPARE(tree->headerItem()->toolTip(kChange),
             "Bytes gained or lost since the previous analysis, of " + gui::formatModified(seconds));

    // By change, as numbers: a new directory gained all it has.
    tree->sortByColumn(kChange, Qt::DescendingOrder);
    QCOMPARE(guitest::childTexts(top, DirTreeItem::kFolderColumn), QStringList({"c", "a", "(removed)"}));
    tree->sortByColumn(kChange, Qt::AscendingOrder);
    QCOMPARE(guitest::childTexts(top, DirTreeItem::kFolderColumn), QStringList({"(removed)", "a", "c"}));

    // A removed directory is gone: nothing acts on its row.
    tree->setCurrentItem(removed->child(0));
    QTest::keyClick(tree, Qt::Key_Delete);
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(tab->navigationStack.size(), std::size_t{1});
    QVERIFY(world.launches.empty());
  }

  // A directory whose every subdirectory went can still be opened to show them.
  void directoryThatLostAllItsSubdirectoriesStillListsThem() {
    const std::string drive = *home / "d";
    guitest::FakeWorld world;
    auto tab = pageAnalysing(world, drive,
                             {{drive, 100, {{at(drive, {"a"}), 100, {{at(drive, {"a", "gone"}), 70, {}}}}}},
                              {drive, 100, {{at(drive, {"a"}), 100, {}}}}});
    QVERIFY(analyse(*tab));
    QVERIFY(analyse(*tab));
    QTRY_VERIFY(tab->comparison() != nullptr);
    QTreeWidgetItem* a = childNamed(tab->treeWidget->topLevelItem(0), "a");
    QCOMPARE(a->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    a->setExpanded(true);
    QCOMPARE(guitest::childTexts(a, DirTreeItem::kFolderColumn), QStringList({"(removed)"}));
    QCOMPARE(guitest::childTexts(a->child(0), DirTreeItem::kFolderColumn), QStringList({"gone"}));
    QCOMPARE(a->text(kChange), "0 B");
  }

  // The cached analysis shown at start compares with the one before it too.
  void cachedAnalysisComparesWithTheOneItReplaced() {
    const std::string drive = *home / "e";
    auto store = diskanalyzer::AnalysisStore::ForDrive(drive);
    QVERIFY(store.ok());
    const auto now = std::chrono::system_clock::now();
    for (const auto& spec : {before(drive), after(drive)}) {
      QVERIFY(!store.value().Save(guitest::makeDirTree(spec).get(), {}, now));
    }
    guitest::FakeWorld world;
    world.drives = {drive};
    world.loadAnalysis = guitest::realLoader();
    auto tab = guitest::newTab(world.services());
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Loaded cached data"));
    QVERIFY(tab->comparison() != nullptr);
    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    QCOMPARE(top->text(kChange), "+20 B");
    QVERIFY(childNamed(top, "(removed)") != nullptr);
    QVERIFY(!tab->treeWidget->headerItem()->toolTip(kChange).isEmpty());

    // A tree without a previous analysis shows no change, and no tooltip.
    tab->showResult(std::shared_ptr<const DirInfo>(guitest::makeDirTree(before(drive))));
    QVERIFY(tab->comparison() == nullptr);
    QCOMPARE(tab->treeWidget->topLevelItem(0)->text(kChange), "");
    QCOMPARE(guitest::childTexts(tab->treeWidget->topLevelItem(0), DirTreeItem::kFolderColumn),
             QStringList({"a", "b"}));
    QCOMPARE(tab->treeWidget->headerItem()->toolTip(kChange), "");
  }

  // Hidden through the header's menu, kept in the header's saved state; a
  // state saved before the column existed leaves it shown and the others as
  // they were.
  void changeColumnHidesAndIsRemembered() {
    guitest::FakeWorld world;
    world.drives = {"C:\\"};
    auto tab = guitest::newTab(world.services());
    QHeaderView* header = tab->treeWidget->header();
    QAction* change = actionNamed(gui::newColumnMenu(header, tab.get()), "Change");
    QVERIFY(change != nullptr);
    QVERIFY(change->isChecked());
    change->trigger();
    QVERIFY(header->isSectionHidden(kChange));
    tab->showResult(std::shared_ptr<const DirInfo>(guitest::makeDirTree(before("C:\\"))));
    QVERIFY(header->isSectionHidden(kChange));

    auto next = guitest::newTab(world.services());
    QVERIFY(next->treeWidget->header()->restoreState(header->saveState()));
    QVERIFY(next->treeWidget->header()->isSectionHidden(kChange));
    QVERIFY(!next->treeWidget->header()->isSectionHidden(DirTreeItem::kOnDiskColumn));

    QTreeWidget older;
    older.setHeaderLabels({"Folder", "Size", "On disk", "Percent"});
    older.header()->setSectionHidden(DirTreeItem::kOnDiskColumn, true);
    auto restored = guitest::newTab(world.services());
    QHeaderView* restoredHeader = restored->treeWidget->header();
    restoredHeader->restoreState(older.header()->saveState());
    QVERIFY(restoredHeader->isSectionHidden(DirTreeItem::kOnDiskColumn));
    QVERIFY(!restoredHeader->isSectionHidden(kChange));
    QCOMPARE(restoredHeader->count(), 5);
  }
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerChangeTest)
#include "DiskAnalyzerChangeTest.moc"
