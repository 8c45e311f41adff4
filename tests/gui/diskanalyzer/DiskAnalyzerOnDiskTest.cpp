// The space on disk on the Disk Analyzer page: the tree's "On disk" column,
// which the header's menu hides, and the line that sets a drive's analysis
// against the space the drive reports in use.

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <map>

#include "DiskAnalyzerFixture.h"
#include "TestClasses.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/SpaceSummary.h"
#include "gui/diskanalyzer/HeaderColumnMenu.h"

using diskanalyzer::DirInfo;
using gui::DirTreeItem;

namespace {

constexpr std::int64_t kMB = std::int64_t{1} << 20;
constexpr std::int64_t kGB = std::int64_t{1} << 30;

QAction* actionNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

}  // namespace

class DiskAnalyzerOnDiskTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }

  // Bytes on disk beside the size, sorted as numbers; "–" where a file saved
  // without them leaves them unknown.
  void onDiskColumnShowsTheSpaceOrADash() {
    guitest::FakeWorld world;
    world.drives = {"C:\\"};
    auto tab = guitest::newTab(world.services());
    QTreeWidget* tree = tab->treeWidget;
    QCOMPARE(tree->headerItem()->text(DirTreeItem::kSizeColumn), "Size");
    QCOMPARE(tree->headerItem()->text(DirTreeItem::kOnDiskColumn), "On disk");
    QCOMPARE(DirTreeItem::kOnDiskColumn, DirTreeItem::kSizeColumn + 1);

    // "a" is larger, "b" takes more space on disk (a sparse file, say).
    auto root = guitest::makeDirTree({"C:\\", 100, {{"C:\\a", 60, {}}, {"C:\\b", 40, {}}}});
    root->OnDisk = 12 * kMB;
    root->Children[0]->OnDisk = 2 * kMB;
    root->Children[1]->OnDisk = 10 * kMB;
    tab->showResult(std::shared_ptr<const DirInfo>(std::move(root)));
    QTreeWidgetItem* top = tree->topLevelItem(0);
    QVERIFY(top != nullptr);
    QCOMPARE(top->text(DirTreeItem::kOnDiskColumn), "12 MB");
    QCOMPARE(top->child(0)->text(DirTreeItem::kFolderColumn), "a");
    tree->sortByColumn(DirTreeItem::kOnDiskColumn, Qt::DescendingOrder);
    QCOMPARE(top->child(0)->text(DirTreeItem::kFolderColumn), "b");
    QCOMPARE(top->child(0)->text(DirTreeItem::kOnDiskColumn), "10 MB");
    QCOMPARE(top->child(1)->text(DirTreeItem::kOnDiskColumn), "2 MB");

    tab->showResult(std::shared_ptr<const DirInfo>(guitest::makeDirTree({"C:\\", 100, {{"C:\\a", 100, {}}}})));
    top = tree->topLevelItem(0);
    QCOMPARE(top->text(DirTreeItem::kOnDiskColumn), QString(QChar(0x2013)));
    QCOMPARE(top->child(0)->text(DirTreeItem::kOnDiskColumn), QString(QChar(0x2013)));
    QCOMPARE(top->text(DirTreeItem::kSizeColumn), "100 B");
  }

  // The header's menu hides the column; a new tree keeps it hidden, and so
  // does the header's saved state, which the window keeps across starts.
  void headerMenuHidesTheColumnForGood() {
    guitest::FakeWorld world;
    world.drives = {"C:\\"};
    auto tab = guitest::newTab(world.services());
    QHeaderView* header = tab->treeWidget->header();
    QCOMPARE(header->contextMenuPolicy(), Qt::CustomContextMenu);

    QMenu* menu = gui::newColumnMenu(header, tab.get());
    QCOMPARE(menu->actions().size(), header->count() - 1);  // every column but the folder's
    QAction* onDisk = actionNamed(menu, "On disk");
    QVERIFY(onDisk != nullptr);
    QVERIFY(onDisk->isChecked());
    onDisk->trigger();
    QVERIFY(header->isSectionHidden(DirTreeItem::kOnDiskColumn));
    QVERIFY(!header->isSectionHidden(DirTreeItem::kSizeColumn));
    QVERIFY(!actionNamed(gui::newColumnMenu(header, tab.get()), "On disk")->isChecked());

    tab->showResult(std::shared_ptr<const DirInfo>(guitest::makeDirTree({"C:\\", 100, {{"C:\\a", 100, {}}}})));
    QVERIFY(header->isSectionHidden(DirTreeItem::kOnDiskColumn));

    const QByteArray saved = header->saveState();
    auto next = guitest::newTab(world.services());
    QVERIFY(!next->treeWidget->header()->isSectionHidden(DirTreeItem::kOnDiskColumn));
    QVERIFY(next->treeWidget->header()->restoreState(saved));
    QVERIFY(next->treeWidget->header()->isSectionHidden(DirTreeItem::kOnDiskColumn));

    actionNamed(gui::newColumnMenu(header, tab.get()), "On disk")->trigger();
    QVERIFY(!header->isSectionHidden(DirTreeItem::kOnDiskColumn));
  }

  // The toggle beside the lower tabs draws the treemap by the space on
  // disk: areas in its proportions, the largest first; a tree that does not
  // know its space on disk is drawn by Size all the same.
  void treemapToggleDrawsBySpaceOnDisk() {
    guitest::FakeWorld world;
    world.drives = {"C:\\"};
    auto tab = guitest::newTab(world.services());
    tab->treemap->resize(400, 300);
    QCOMPARE(tab->lowerTabs->cornerWidget(Qt::TopRightCorner), tab->treemapByOnDisk);
    QVERIFY(!tab->treemapByOnDisk->isChecked());

    // By Size "a" is three times "b"; on disk "b" is three times "a" (and the
    // directory's own 4 MB make a files block).
    auto root = guitest::makeDirTree({"C:\\", 400, {{"C:\\a", 300, {}}, {"C:\\b", 100, {}}}});
    root->OnDisk = 20 * kMB;
    root->Children[0]->OnDisk = 4 * kMB;
    root->Children[1]->OnDisk = 12 * kMB;
    tab->showResult(std::shared_ptr<const DirInfo>(std::move(root)));
    const auto areas = [&tab] {
      std::map<std::string, double> byPath;
      for (const auto& tile : tab->treemap->layout().tiles) {
        byPath[tile.dir->Path + (tile.files ? " files" : "")] = tile.rect.area();
      }
      return byPath;
    };
    auto bySize = areas();
    QVERIFY(bySize.count("C:\\a") && bySize.count("C:\\b"));
    QCOMPARE(qRound(bySize["C:\\a"] / bySize["C:\\b"]), 3);
    QCOMPARE(bySize.count("C:\\ files"), std::size_t{0});

    tab->treemapByOnDisk->setChecked(true);
    auto byOnDisk = areas();
    QCOMPARE(qRound(byOnDisk["C:\\b"] / byOnDisk["C:\\a"]), 3);
    QCOMPARE(qRound(byOnDisk["C:\\b"] / byOnDisk["C:\\ files"]), 3);

    tab->showResult(
        std::shared_ptr<const DirInfo>(guitest::makeDirTree({"C:\\", 400, {{"C:\\a", 300, {}}, {"C:\\b", 100, {}}}})));
    QVERIFY(tab->treemapByOnDisk->isChecked());
    auto unknown = areas();
    QCOMPARE(qRound(unknown["C:\\a"] / unknown["C:\\b"]), 3);
  }

  // Below the completion status of a drive's root: its space on disk, the
  // drive's used space and the difference; nothing for a folder.
  void driveAnalysisShowsTheSpaceLineBelowTheStatus() {
    const std::string drive = std::filesystem::temp_directory_path().root_path().string();
    const std::string folder = std::filesystem::temp_directory_path().string();
    guitest::FakeWorld world;
    world.drives = {drive};
    world.driveSpace = platform::DriveSpace{100 * kGB, static_cast<std::int64_t>(19.4 * kGB)};
    world.analyze = [](const std::string& root, int,
                       const diskanalyzer::ProgressCallback&) -> platform::Result<std::unique_ptr<DirInfo>> {
      auto tree = guitest::makeDirTree({root, 5 * kGB, {}});
      tree->OnDisk = static_cast<std::int64_t>(19.1 * kGB);
      return tree;
    };
    world.chosenFolder = folder;
    auto tab = guitest::newTab(world.services());
    QVERIFY(tab->spaceLabel->isHidden());

    tab->analyzeBtn->click();
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    QVERIFY(tab->statusLabel->text().endsWith(": 5 GB used"));
    QVERIFY(!tab->spaceLabel->isHidden());
    QCOMPARE(tab->spaceLabel->text(),
             "On disk: 19.1 GB \u00b7 drive used: 19.4 GB \u00b7 not in this analysis: 0.3 GB");
    QCOMPARE(tab->spaceLabel->toolTip(), diskanalyzer::kNotInAnalysisTip);
    QVERIFY(guitest::waitForBackgroundTasks());

    tab->folderBtn->click();
    QVERIFY(tab->spaceLabel->isHidden());
    QTRY_VERIFY(tab->statusLabel->text().startsWith("Analysis complete"));
    QVERIFY(tab->spaceLabel->isHidden());
  }
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerOnDiskTest)
#include "DiskAnalyzerOnDiskTest.moc"
