// The treemap below the Disk Analyzer tree: what a click, a double-click and
// the mouse resting on it do, how it follows the tree's walking, and what it
// paints highlighted. The paths are made up; nothing touches the file system.

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "DiskAnalyzerFixture.h"
#include "TestClasses.h"
#include "diskanalyzer/FileStatistics.h"
#include "diskanalyzer/ShownTree.h"
#include "gui/diskanalyzer/DirTreeItem.h"
#include "gui/diskanalyzer/TreemapWidget.h"

using diskanalyzer::DirInfo;
using diskanalyzer::TreemapTile;

namespace {

// C:\ 2,148 B: b 1.5 KB (x 1 KB with deep 1 KB, y 300 B, own files 212 B), c 400 B, a 112 B, own files 100 B.
guitest::DirSpec sampleDrive() {
  return {"C:\\",
          2148,
          {{"C:\\b", 1536, {{"C:\\b\\x", 1024, {{"C:\\b\\x\\deep", 1024, {}}}}, {"C:\\b\\y", 300, {}}}},
           {"C:\\c", 400, {}},
           {"C:\\a", 112, {}}}};
}

std::vector<std::string> tilePaths(const diskanalyzer::TreemapLayout& layout) {
  std::vector<std::string> paths;
  for (const TreemapTile& tile : layout.tiles) {
    paths.push_back(tile.file ? tile.file->Path : tile.dir->Path + (tile.files ? " files" : ""));
  }
  return paths;
}

// The sample drive's largest files: b's big.log and the top's note.txt, each
// most of its directory's own files.
std::shared_ptr<const diskanalyzer::FileStatistics> sampleStatistics() {
  auto statistics = std::make_shared<diskanalyzer::FileStatistics>();
  for (const auto& [path, size] : {std::pair{"C:\\b\\big.log", 200}, std::pair{"C:\\note.txt", 60}}) {
    diskanalyzer::LargeFile file;
    file.Path = path;
    file.Size = size;
    statistics->Largest.Offer(file);
  }
  return statistics;
}

// The window a window system gives a click at `global`: a visible tooltip
// window over it that takes input, else the window it lies in.
QWindow* windowClickedAt(QPoint global) {
  QWindow* found = nullptr;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible() || !window->geometry().contains(global)) continue;
    if (window->flags().testFlag(Qt::WindowTransparentForInput)) continue;
    if (found == nullptr || window->type() == Qt::ToolTip) found = window;
  }
  return found;
}

}  // namespace

class DiskAnalyzerTreemapTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<guitest::FakeWorld> world_;
  guitest::TestTab tab_;
  std::shared_ptr<const DirInfo> tree_;

  gui::TreemapWidget* treemap() { return tab_->treemap; }

  // The middle of the treemap's rectangle for `path` (its files block with `files`).
  QPoint middleOf(const std::string& path, bool files = false) {
    for (const TreemapTile& tile : treemap()->layout().tiles) {
      if (tile.file == nullptr && tile.dir->Path == path && tile.files == files) {
        return QPoint(static_cast<int>(tile.rect.x + tile.rect.width / 2),
                      static_cast<int>(tile.rect.y + tile.rect.height / 2));
      }
    }
    qFatal("no rectangle for %s", path.c_str());
  }

  // The middle of the rectangle of the file `path`.
  QPoint middleOfFile(const std::string& path) {
    for (const TreemapTile& tile : treemap()->layout().tiles) {
      if (tile.file != nullptr && tile.file->Path == path) {
        return QPoint(static_cast<int>(tile.rect.x + tile.rect.width / 2),
                      static_cast<int>(tile.rect.y + tile.rect.height / 2));
      }
    }
    qFatal("no rectangle for %s", path.c_str());
  }

  const TreemapTile& tileOf(const std::string& path, bool files = false) {
    for (const TreemapTile& tile : treemap()->layout().tiles) {
      if (tile.file == nullptr && tile.dir->Path == path && tile.files == files) return tile;
    }
    qFatal("no rectangle for %s", path.c_str());
  }

  bool hasTile(const std::string& name) {
    const std::vector<std::string> paths = tilePaths(treemap()->layout());
    return std::ranges::find(paths, name) != paths.end();
  }

  QColor colourAt(QPoint at) { return QColor(treemap()->grab().toImage().pixel(at)); }

  // A pixel inside the rectangle for `path`: in its padding, clear of what it holds.
  QPoint topLeftOf(const std::string& path) {
    for (const TreemapTile& tile : treemap()->layout().tiles) {
      if (tile.file == nullptr && tile.dir->Path == path && !tile.files)
        return QPoint(int(tile.rect.x) + 1, int(tile.rect.y) + 1);
    }
    qFatal("no rectangle for %s", path.c_str());
  }

  // The mouse resting at `at` long enough for the tip.
  void rest(QPoint at) {
    moveTo(at);
    QHelpEvent help(QEvent::ToolTip, at, treemap()->mapToGlobal(at));
    QApplication::sendEvent(treemap(), &help);
  }

  void moveTo(QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, treemap()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(treemap(), &move);
  }

 private slots:
  void init() {
    world_ = std::make_unique<guitest::FakeWorld>();
    world_->drives = {"C:\\"};
    tab_ = guitest::newTab(world_->services());
    tree_ = diskanalyzer::PrepareForShowing(guitest::makeDirTree(sampleDrive()));
    tab_->showResult(tree_);
    tab_->resize(900, 700);
    tab_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab_.get()));
  }

  void cleanup() {
    tab_.reset();
    QVERIFY(guitest::waitForBackgroundTasks());
    world_.reset();
  }

  void sitsBelowTheTreeShowingItsDirectory() {
    QCOMPARE(treemap()->directory(), tree_.get());
    QCOMPARE(tab_->lowerTabs->widget(0), treemap());
    QCOMPARE(tab_->lowerTabs->tabText(0), "Treemap");
    QVERIFY(treemap()->isVisible());
    const int treeBottom = tab_->treeWidget->mapTo(tab_.get(), QPoint(0, tab_->treeWidget->height())).y();
    QVERIFY(treemap()->mapTo(tab_.get(), QPoint(0, 0)).y() >= treeBottom);
  }

  void aClickSelectsTheRowExpandingItsParents_data() {
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("files");
    QTest::addColumn<QString>("selected");
    QTest::newRow("two levels down") << "C:\\b\\x\\deep" << false << "C:\\b\\x\\deep";
    QTest::newRow("one level down") << "C:\\c" << false << "C:\\c";
    QTest::newRow("a directory's files") << "C:\\b" << true << "C:\\b";
  }
  void aClickSelectsTheRowExpandingItsParents() {
    QFETCH(QString, clicked);
    QFETCH(bool, files);
    QFETCH(QString, selected);
    QTest::mouseClick(treemap(), Qt::LeftButton, {}, middleOf(clicked.toStdString(), files));
    QTreeWidgetItem* row = tab_->treeWidget->currentItem();
    QVERIFY(row != nullptr);
    QCOMPARE(QString::fromStdString(gui::dirOfRow(row)->Path), selected);
    for (QTreeWidgetItem* parent = row->parent(); parent != nullptr; parent = parent->parent()) {
      QVERIFY2(parent->isExpanded(), qPrintable(parent->text(0)));
    }
    QCOMPARE(tab_->currentData, tree_.get());  // a click does not walk in
  }

  void aDoubleClickWalksInAndBackReturns() {
    const std::vector<std::string> atRoot = tilePaths(treemap()->layout());
    QTest::mouseDClick(treemap(), Qt::LeftButton, {}, middleOf("C:\\b\\y"));
    QCOMPARE(tab_->currentData, tree_.get());  // no rows below it: nothing to walk into

    QTest::mouseDClick(treemap(), Qt::LeftButton, {}, middleOf("C:\\b", true));
    const DirInfo* b = tree_->Children[0].get();
    QCOMPARE(tab_->currentData, b);
    QCOMPARE(treemap()->directory(), b);
    QVERIFY(tab_->backBtn->isEnabled());
    QCOMPARE(tilePaths(treemap()->layout()).front(), "C:\\b");
    QVERIFY(world_->launches.empty());  // unlike the tree's double-click

    // The middle of x is its child's, which has no rows below it; its edge is its own.
    QTest::mouseDClick(treemap(), Qt::LeftButton, {}, topLeftOf("C:\\b\\x"));
    QCOMPARE(QString::fromStdString(tab_->currentData->Path), "C:\\b\\x");

    tab_->backBtn->click();
    tab_->backBtn->click();
    QCOMPARE(tab_->currentData, tree_.get());
    QCOMPARE(treemap()->directory(), tree_.get());
    QCOMPARE(tilePaths(treemap()->layout()), atRoot);
  }

  void walkingInTheTreeRedrawsIt() {
    const QImage before = treemap()->grab().toImage();
    tab_->navigateInto(tree_->Children[0].get());
    QCOMPARE(treemap()->directory(), tree_->Children[0].get());
    QVERIFY(treemap()->grab().toImage() != before);
    tab_->onBackClicked();
    QCOMPARE(treemap()->grab().toImage(), before);
  }

  void aRepaintReusesTheLayoutAndAResizeRenewsIt() {
    const TreemapTile* laidOut = treemap()->layout().tiles.data();
    treemap()->repaint();
    QCOMPARE(treemap()->layout().tiles.data(), laidOut);
    const QRectF whole(0, 0, treemap()->width() - 100, treemap()->height());
    treemap()->resize(treemap()->width() - 100, treemap()->height());
    const diskanalyzer::TreemapRect& root = treemap()->layout().tiles.front().rect;
    QCOMPARE(QRectF(root.x, root.y, root.width, root.height), whole);
  }

  void restingTheMouseShowsPathAndSize_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("files");
    QTest::addColumn<QString>("tip");
    QTest::newRow("a directory") << "C:\\b\\y" << false << "C:\\b\\y\n300 B";
    QTest::newRow("its files") << "C:\\b" << true << "C:\\b (files)\n212 B";
    QTest::newRow("the top's files") << "C:\\" << true << "C:\\ (files)\n100 B";
  }
  void restingTheMouseShowsPathAndSize() {
    QFETCH(QString, path);
    QFETCH(bool, files);
    QFETCH(QString, tip);
    const QPoint at = middleOf(path.toStdString(), files);
    rest(at);
    QVERIFY(treemap()->tip() != nullptr && treemap()->tip()->isVisible());
    QCOMPARE(treemap()->tip()->text(), tip);
    moveTo(at);  // as the toolkit does when a window shows
    QVERIFY(treemap()->tip()->isVisible());
    moveTo(at + QPoint(1, 0));
    QVERIFY(!treemap()->tip()->isVisible());
  }

  // The user rests the mouse until the path shows, then clicks right there,
  // near the screen's bottom right, where a tip must go above and left of
  // the cursor. The toolkit's own tooltip went above by less than a Windows
  // cursor is high (32 px), so it lay under the cursor and took the click,
  // hiding itself: the click was lost. The click goes here where a window
  // system sends it, to the window at the cursor, for every cursor height.
  void aClickRightAfterTheTipSelects() {
    const QRect screen = treemap()->screen()->geometry();
    const QPoint at = middleOf("C:\\c");
    tab_->move(tab_->pos() + screen.bottomRight() - QPoint(10, 10) - treemap()->mapToGlobal(at));
    QTRY_COMPARE(treemap()->mapToGlobal(at), screen.bottomRight() - QPoint(10, 10));
    const QPoint global = treemap()->mapToGlobal(at);
    rest(at);
    QVERIFY(treemap()->tip() != nullptr && treemap()->tip()->isVisible());
    QCOMPARE(treemap()->tip()->text(), "C:\\c\n400 B");
    const QRect tip = treemap()->tip()->geometry();
    QVERIFY2(tip.bottom() < global.y() - 32 || tip.right() < global.x() - 32,
             qPrintable(QString("tip at %1,%2 %3x%4").arg(tip.x()).arg(tip.y()).arg(tip.width()).arg(tip.height())));

    QWindow* clicked = windowClickedAt(global);
    QCOMPARE(clicked, tab_->windowHandle());
    QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->mapFromGlobal(global));
    QTreeWidgetItem* row = tab_->treeWidget->currentItem();
    QVERIFY(row != nullptr);
    QCOMPARE(QString::fromStdString(gui::dirOfRow(row)->Path), "C:\\c");
    QVERIFY(!treemap()->tip()->isVisible());
  }

  // Near the screen's bottom the toolkit's tooltip flips up over a large
  // cursor, where the next click lands. This one keeps clear of the cursor
  // on every side it may have to go to.
  void theTipNeverCoversTheCursor_data() {
    QTest::addColumn<QPoint>("cursor");
    QTest::newRow("room below and right") << QPoint(100, 100);
    QTest::newRow("at the bottom") << QPoint(400, 1075);
    QTest::newRow("at the right") << QPoint(1910, 300);
    QTest::newRow("in the bottom right corner") << QPoint(1919, 1079);
    QTest::newRow("in the top left corner") << QPoint(0, 0);
  }
  void theTipNeverCoversTheCursor() {
    QFETCH(QPoint, cursor);
    const QRect screen(0, 0, 1920, 1080);
    const QSize tip(260, 40);
    const int clearance = 32;
    const QRect placed = gui::placeTip(cursor, tip, screen, clearance);
    QCOMPARE(placed.size(), tip);
    QVERIFY2(screen.contains(placed), qPrintable(QString("%1,%2").arg(placed.x()).arg(placed.y())));
    const QRect aroundCursor(cursor - QPoint(clearance, clearance), QSize(2 * clearance, 2 * clearance));
    QVERIFY2(!placed.intersects(aroundCursor.adjusted(1, 1, -1, -1)),
             qPrintable(QString("%1,%2").arg(placed.x()).arg(placed.y())));
  }

  // The largest files known get rectangles of their own, named, with their
  // path as tip; a click selects the directory that holds them.
  void largeFilesHaveRectanglesOfTheirOwn() {
    QVERIFY(!hasTile("C:\\b\\big.log"));
    tab_->showResult(tree_, sampleStatistics());
    for (const char* file : {"C:\\b\\big.log", "C:\\note.txt"}) QVERIFY2(hasTile(file), file);
    QCOMPARE(tileOf("C:\\b", true).size, 12);  // what big.log leaves of b's own files

    const QPoint file = middleOfFile("C:\\b\\big.log");
    rest(file);
    QCOMPARE(treemap()->tip()->text(), "C:\\b\\big.log\n200 B");
    QTest::mouseClick(treemap(), Qt::LeftButton, {}, file);
    QCOMPARE(QString::fromStdString(gui::dirOfRow(tab_->treeWidget->currentItem())->Path), "C:\\b");

    tab_->showResult(tree_);  // a tree from the cache knows no files
    QVERIFY(!hasTile("C:\\note.txt"));
  }

  // The tree's current row is outlined in the treemap: the rectangle itself,
  // or the innermost drawn one that holds it, and nothing once the treemap
  // shows another directory.
  void theCurrentRowIsOutlined() {
    const QColor outline = treemap()->palette().color(QPalette::WindowText);
    QCOMPARE(treemap()->outlinedTile(), -1);
    QTest::mouseClick(treemap(), Qt::LeftButton, {}, middleOf("C:\\c"));
    const TreemapTile& c = tileOf("C:\\c");
    QCOMPARE(treemap()->outlinedTile(), static_cast<int>(&c - treemap()->layout().tiles.data()));
    const QPoint corner(static_cast<int>(std::lround(c.rect.x)) + 1, static_cast<int>(std::lround(c.rect.y)) + 1);
    QCOMPARE(colourAt(corner), outline);
    QVERIFY(colourAt(middleOf("C:\\c")) != outline);

    treemap()->setFixedSize(24, 12);  // too small for deep, which lies in b\x
    const DirInfo* deep = tree_->Children[0]->Children[0]->Children[0].get();
    QVERIFY(tab_->selectNode(*deep));
    const auto& tiles = treemap()->layout().tiles;
    QVERIFY(std::ranges::none_of(tiles, [deep](const TreemapTile& tile) { return tile.dir == deep; }));
    QVERIFY(treemap()->outlinedTile() > 0);
    const DirInfo* outlined = tiles[static_cast<std::size_t>(treemap()->outlinedTile())].dir;
    QVERIFY(outlined == deep->Parent || outlined == deep->Parent->Parent);

    tab_->navigateInto(tree_->Children[1].get());
    QCOMPARE(treemap()->outlinedTile(), -1);
  }

  // A type clicked in File types is marked where its bytes are: its files
  // whole, and of a files block the share its directory's bytes of the type
  // take, as a band along the bottom; never a whole directory.
  void aTypeIsMarkedInItsFilesAndInProportionInBlocks() {
    tab_->showResult(tree_, sampleStatistics());
    const QColor highlight = treemap()->palette().color(QPalette::Highlight);
    // The top's own files: note.txt 60 B and a block of 40 B, half of it more text.
    treemap()->setMarkedType(gui::TreemapWidget::MarkedType{"txt", {{"C:\\", 80}}});
    QCOMPARE(colourAt(middleOfFile("C:\\note.txt")), highlight);
    const TreemapTile& block = tileOf("C:\\", true);
    const int left = static_cast<int>(std::lround(block.rect.x)) + 2;
    const int top = static_cast<int>(std::lround(block.rect.y));
    const int bottom = static_cast<int>(std::lround(block.rect.y + block.rect.height)) - 2;
    QCOMPARE(colourAt({left, bottom}), highlight);
    QVERIFY(colourAt({left, top + 2}) != highlight);
    QCOMPARE(colourAt({left, top + (bottom - top) / 2 + 2}), highlight);
    QVERIFY(colourAt({left, top + (bottom - top) / 2 - 3}) != highlight);
    QVERIFY(colourAt(topLeftOf("C:\\b")) != highlight);
    QVERIFY(colourAt(middleOf("C:\\b", true)) != highlight);

    // It is a type, marked again on each layout.
    tab_->navigateInto(tree_->Children[0].get());
    QCOMPARE(treemap()->markedType()->extension, "txt");
    treemap()->setMarkedType(std::nullopt);
    tab_->onBackClicked();
    QVERIFY(colourAt(middleOfFile("C:\\note.txt")) != highlight);
  }
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerTreemapTest)
#include "DiskAnalyzerTreemapTest.moc"
