// The treemap's geometry, checked against the sizes it is made from: on small
// trees written out by hand and on a generated one.

#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DiskAnalyzerFixture.h"
#include "TestClasses.h"
#include "diskanalyzer/ShownTree.h"
#include "diskanalyzer/TreemapLayout.h"

using diskanalyzer::DirInfo;
using diskanalyzer::TreemapLayout;
using diskanalyzer::TreemapMetrics;
using diskanalyzer::TreemapRect;
using diskanalyzer::TreemapTile;

namespace {

constexpr double kEpsilon = 1e-6;

std::shared_ptr<const DirInfo> tree(const guitest::DirSpec& spec) {
  return diskanalyzer::PrepareForShowing(guitest::makeDirTree(spec));
}

double overlap(const TreemapRect& a, const TreemapRect& b) {
  const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

bool inside(const TreemapRect& inner, const TreemapRect& outer) {
  return inner.x >= outer.x - kEpsilon && inner.y >= outer.y - kEpsilon &&
         inner.x + inner.width <= outer.x + outer.width + kEpsilon &&
         inner.y + inner.height <= outer.y + outer.height + kEpsilon;
}

// The tiles directly inside tile `index`.
std::vector<std::size_t> childTiles(const TreemapLayout& layout, std::size_t index) {
  std::vector<std::size_t> children;
  for (std::size_t next = index + 1; next < layout.tiles[index].end; next = layout.tiles[next].end) {
    children.push_back(next);
  }
  return children;
}

std::int64_t childrenSize(const DirInfo& dir) {
  std::int64_t sum = 0;
  for (const auto& child : dir.Children) sum += child->Size;
  return sum;
}

// What every layout must hold, worked out from the tree and the metrics
// alone: the nesting follows the tree, each tile lies inside its parent's
// contents and apart from its siblings, its area is its share of them (a
// files block's, the directory's own files less those drawn on their own),
// and none is thinner than the least side.
void checkLayout(const TreemapLayout& layout, const TreemapMetrics& metrics) {
  for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
    const TreemapTile& parent = layout.tiles[i];
    QVERIFY(parent.end > i && parent.end <= layout.tiles.size());
    if (i > 0) {
      QVERIFY2(parent.rect.width >= metrics.minSide && parent.rect.height >= metrics.minSide, parent.dir->Path.c_str());
    }
    const std::vector<std::size_t> children = childTiles(layout, i);
    if (children.empty()) continue;
    QVERIFY(!parent.files);
    const double top = metrics.padding + (parent.labelled ? metrics.labelHeight : 0);
    const TreemapRect contents{parent.rect.x + metrics.padding, parent.rect.y + top,
                               parent.rect.width - 2 * metrics.padding, parent.rect.height - top - metrics.padding};
    const double total = static_cast<double>(std::max(parent.dir->Size, childrenSize(*parent.dir)));
    std::int64_t ownFiles = parent.dir->Size - childrenSize(*parent.dir);
    for (std::size_t child : children) ownFiles -= layout.tiles[child].file ? layout.tiles[child].file->Size : 0;
    for (std::size_t a = 0; a < children.size(); ++a) {
      const TreemapTile& tile = layout.tiles[children[a]];
      QCOMPARE(tile.depth, parent.depth + 1);
      if (tile.files || tile.file) {
        QCOMPARE(tile.dir, parent.dir);
      } else {
        QCOMPARE(tile.dir->Parent, parent.dir);
      }
      QVERIFY2(inside(tile.rect, contents), tile.dir->Path.c_str());
      const std::int64_t bytes = tile.files ? ownFiles : tile.file ? tile.file->Size : tile.dir->Size;
      QCOMPARE(tile.size, bytes);
      const double size = static_cast<double>(bytes);
      const double expected = contents.area() * size / total;
      QVERIFY2(std::abs(tile.rect.area() - expected) <= kEpsilon * contents.area(),
               qPrintable(QString("%1: %2 for %3").arg(tile.dir->Path.c_str()).arg(tile.rect.area()).arg(expected)));
      for (std::size_t b = a + 1; b < children.size(); ++b) {
        QVERIFY2(overlap(tile.rect, layout.tiles[children[b]].rect) <= kEpsilon, tile.dir->Path.c_str());
      }
    }
  }
}

const TreemapTile* findTile(const TreemapLayout& layout, const std::string& path, bool files = false) {
  for (const TreemapTile& tile : layout.tiles) {
    if (tile.dir->Path == path && tile.files == files) return &tile;
  }
  return nullptr;
}

std::string tileName(const TreemapTile& tile) {
  return tile.file ? tile.file->Path : tile.dir->Path + (tile.files ? " files" : "");
}

std::vector<std::string> tilePaths(const TreemapLayout& layout) {
  std::vector<std::string> paths;
  for (const TreemapTile& tile : layout.tiles) paths.push_back(tileName(tile));
  return paths;
}

diskanalyzer::LargeFile largeFile(std::string path, std::int64_t size) {
  diskanalyzer::LargeFile file;
  file.Path = std::move(path);
  file.Size = size;
  return file;
}

// C:\ 200,000: b 100,000 (x 60,000, y 30,000, own files 10,000 with mid.bin
// 5,000), own files 50,000 with BIG.ISO 30,000 and tiny.iso 2, c 40,000, a
// 10,000; in 400 x 300 a byte is 0.6 px².
guitest::DirSpec driveWithFiles() {
  return {"C:\\",
          200000,
          {{"C:\\b", 100000, {{"C:\\b\\x", 60000, {}}, {"C:\\b\\y", 30000, {}}}},
           {"C:\\c", 40000, {}},
           {"C:\\a", 10000, {}}}};
}

diskanalyzer::TreemapFiles filesOfDriveWithFiles() {
  return diskanalyzer::TreemapFiles({
      largeFile("C:\\BIG.ISO", 30000), largeFile("C:\\b\\mid.bin", 5000),
      largeFile("C:\\tiny.iso", 2),          // 1.2 px²: stays in the block
      largeFile("C:\\a\\too-big", 20000),    // more than a's own files: a list out of step with the tree
      largeFile("C:\\gone\\lost.bin", 900),  // in a directory the tree does not have
  });
}

TreemapMetrics plainMetrics() {
  TreemapMetrics metrics;
  metrics.padding = 0;
  return metrics;
}

// C:\\ 200: b 100 (x 60, y 30, own files 10), own files 50, c 40, a 10.
guitest::DirSpec sampleDrive() {
  return {"C:\\",
          200,
          {{"C:\\b", 100, {{"C:\\b\\x", 60, {}}, {"C:\\b\\y", 30, {}}}}, {"C:\\c", 40, {}}, {"C:\\a", 10, {}}}};
}

// A deterministic tree of about `count` directories, up to six children each,
// some with files of their own, with sizes from a few bytes to a few gigabytes.
std::shared_ptr<const DirInfo> generatedTree(std::size_t count) {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  auto root = std::make_unique<DirInfo>();
  root->Path = "C:\\";
  std::vector<DirInfo*> queue{root.get()};
  std::size_t made = 1;
  for (std::size_t head = 0; head < queue.size() && made < count; ++head) {
    const std::size_t children = next() % 7;
    for (std::size_t i = 0; i < children && made < count; ++i, ++made) {
      auto child = std::make_unique<DirInfo>();
      child->Path = queue[head]->Path + (head == 0 ? "" : "\\") + "d" + std::to_string(made);
      queue.push_back(child.get());
      queue[head]->Children.push_back(std::move(child));
    }
  }
  for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
    DirInfo* dir = *it;
    const int scale = static_cast<int>(next() % 32);
    dir->Size = childrenSize(*dir) + (next() % 3 == 0 ? 0 : static_cast<std::int64_t>(1 + next() % (1ULL << scale)));
  }
  return diskanalyzer::PrepareForShowing(std::move(root));
}

}  // namespace

class TreemapLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void sharesFollowSizesWithOwnFilesAsOneBlock() {
    const auto drive = tree(sampleDrive());
    const TreemapMetrics metrics = plainMetrics();
    const TreemapLayout layout = diskanalyzer::LayOutTreemap(*drive, {0, 0, 400, 300}, metrics);
    checkLayout(layout, metrics);

    // Largest first, the files block in its place by size; a leaf holds no block of its own.
    const std::vector<std::string> expected{"C:\\",        "C:\\b",      "C:\\b\\x", "C:\\b\\y",
                                            "C:\\b files", "C:\\ files", "C:\\c",    "C:\\a"};
    QCOMPARE(tilePaths(layout), expected);
    QCOMPARE(findTile(layout, "C:\\", true)->rect.area(), 400.0 * 300 * 50 / 200);
    QCOMPARE(findTile(layout, "C:\\b", true)->rect.area(), 400.0 * 300 * 10 / 200);
    // The root fills the bounds.
    const TreemapRect& whole = layout.tiles.front().rect;
    QVERIFY(whole.x == 0 && whole.y == 0 && whole.width == 400 && whole.height == 300);
  }

  void paddingAndNameStripsLeaveRoomAroundContents() {
    const auto drive = tree(sampleDrive());
    TreemapMetrics metrics;
    metrics.padding = 3;
    metrics.labelHeight = 14;
    metrics.minLabelWidth = 40;
    const TreemapLayout layout = diskanalyzer::LayOutTreemap(*drive, {0, 0, 600, 400}, metrics);
    checkLayout(layout, metrics);
    const TreemapTile* b = findTile(layout, "C:\\b");
    const TreemapTile* x = findTile(layout, "C:\\b\\x");
    QVERIFY(b->labelled && x->labelled);
    QCOMPARE(x->rect.y, b->rect.y + metrics.padding + metrics.labelHeight);  // below b's name
    QVERIFY(!layout.tiles.front().labelled);  // the shown directory's path is shown elsewhere

    metrics.minLabelWidth = 1000;  // nothing is wide enough for a name
    for (const TreemapTile& tile : diskanalyzer::LayOutTreemap(*drive, {0, 0, 600, 400}, metrics).tiles) {
      QVERIFY(!tile.labelled);
    }
  }

  void rectanglesTooThinOrSmallAreLeftToTheirParent_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QStringList>("shown");
    // C:\ holds big 39,700 and small 300: in 400 x 100, big takes a column
    // 397 wide and leaves small 3 x 100, too narrow.
    QTest::newRow("a sliver 3 px wide") << 400.0 << 100.0 << QStringList{"C:\\", "C:\\big", "C:\\big\\in"};
    // In 40 x 40 small is 0.75% of the area: 12 px², under 4 x 4.
    QTest::newRow("an area under 4 x 4") << 40.0 << 40.0 << QStringList{"C:\\", "C:\\big", "C:\\big\\in"};
    // In 4,000 x 1,000 small is 30 x 1,000.
    QTest::newRow("wide enough") << 4000.0 << 1000.0 << QStringList{"C:\\", "C:\\big", "C:\\big\\in", "C:\\small"};
    // The root's contents and anything below them need 4 px too.
    QTest::newRow("bounds under 4 px") << 400.0 << 3.0 << QStringList{};
  }
  void rectanglesTooThinOrSmallAreLeftToTheirParent() {
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QStringList, shown);
    const auto drive =
        tree({"C:\\", 40000, {{"C:\\big", 39700, {{"C:\\big\\in", 39700, {}}}}, {"C:\\small", 300, {}}}});
    const TreemapMetrics metrics = plainMetrics();
    const TreemapLayout layout = diskanalyzer::LayOutTreemap(*drive, {0, 0, width, height}, metrics);
    checkLayout(layout, metrics);
    QStringList paths;
    for (const std::string& path : tilePaths(layout)) paths.append(QString::fromStdString(path));
    QCOMPARE(paths, shown);
  }

  void nestingStopsWhereThePaddingLeavesNoRoom() {
    // A chain of single children, each as large as its parent: each level is 2 px smaller on every side.
    guitest::DirSpec chain{"C:\\deep", 100, {}};
    for (int level = 0; level < 40; ++level) chain = guitest::DirSpec{"C:\\" + std::to_string(level), 100, {chain}};
    const auto drive = tree(chain);
    const TreemapMetrics metrics;  // padding 2, least side 4
    const TreemapLayout layout = diskanalyzer::LayOutTreemap(*drive, {0, 0, 60, 40}, metrics);
    checkLayout(layout, metrics);
    // 40 px high: contents 36, 32, ... 4 px high, nine levels below the root.
    QCOMPARE(layout.tiles.size(), std::size_t{10});
    QCOMPARE(layout.tiles.back().rect.height, 4.0);
  }

  void aDirectorySmallerThanItsChildrenGivesThemAll() {
    // Possible only in an edited cache file: no files block, the children share all of it.
    const auto drive = tree({"C:\\", 10, {{"C:\\a", 30, {}}, {"C:\\b", 10, {}}}});
    const TreemapMetrics metrics = plainMetrics();
    const TreemapLayout layout = diskanalyzer::LayOutTreemap(*drive, {0, 0, 200, 100}, metrics);
    checkLayout(layout, metrics);
    QCOMPARE(tilePaths(layout), (std::vector<std::string>{"C:\\", "C:\\a", "C:\\b"}));
    QCOMPARE(findTile(layout, "C:\\a")->rect.area(), 15000.0);
  }

  void nothingToShow() {
    const auto empty = tree({"C:\\", 0, {}});
    QVERIFY(diskanalyzer::LayOutTreemap(*empty, {0, 0, 100, 100}, plainMetrics()).tiles.empty());
    // Only files: the root holds one block.
    const auto files = tree({"C:\\", 5, {}});
    QCOMPARE(tilePaths(diskanalyzer::LayOutTreemap(*files, {0, 0, 100, 100}, plainMetrics())),
             (std::vector<std::string>{"C:\\", "C:\\ files"}));
  }

  void aGeneratedTreeKeepsEveryRule() {
    const auto drive = generatedTree(20000);
    TreemapMetrics metrics;
    metrics.labelHeight = 15;
    const TreemapLayout layout = diskanalyzer::LayOutTreemap(*drive, {0, 0, 1280, 800}, metrics);
    checkLayout(layout, metrics);
    int deepest = 0;
    for (const TreemapTile& tile : layout.tiles) deepest = std::max<int>(deepest, tile.depth);
    QVERIFY2(deepest >= 4, qPrintable(QString::number(deepest)));
    // Far fewer tiles than directories: the pixels bound the work.
    QVERIFY2(layout.tiles.size() > 500 && layout.tiles.size() < 1280 * 800 / 16,
             qPrintable(QString::number(layout.tiles.size())));
  }

  void theTileAtAPointIsTheInnermost_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("found");  // empty: none
    const auto drive = tree(sampleDrive());
    TreemapMetrics metrics;
    metrics.padding = 4;
    const TreemapLayout layout = diskanalyzer::LayOutTreemap(*drive, {0, 0, 400, 300}, metrics);
    for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
      const TreemapTile& tile = layout.tiles[i];
      if (tile.end != i + 1) continue;  // the middle of a directory may lie in any of its children
      const QString name = QString::fromStdString(tile.dir->Path + (tile.files ? " files" : ""));
      QTest::newRow(qPrintable("middle of " + name))
          << tile.rect.x + tile.rect.width / 2 << tile.rect.y + tile.rect.height / 2 << name;
    }
    const TreemapTile* b = findTile(layout, "C:\\b");
    QTest::newRow("b's padding") << b->rect.x + 1 << b->rect.y + 1 << "C:\\b";
    QTest::newRow("outside") << 400.0 << 10.0 << "";
    QTest::newRow("left of it") << -1.0 << 10.0 << "";
  }
  void theTileAtAPointIsTheInnermost() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, found);
    const auto drive = tree(sampleDrive());
    TreemapMetrics metrics;
    metrics.padding = 4;
    const TreemapLayout layout = diskanalyzer::LayOutTreemap(*drive, {0, 0, 400, 300}, metrics);
    const int index = layout.tileAt(x, y);
    if (found.isEmpty()) {
      QCOMPARE(index, -1);
      return;
    }
    QVERIFY(index >= 0);
    const TreemapTile& tile = layout.tiles[static_cast<std::size_t>(index)];
    QCOMPARE(QString::fromStdString(tile.dir->Path + (tile.files ? " files" : "")), found);
  }

  void largeFilesGetTilesOfTheirOwnAndTheRestStayOneBlock() {
    const auto drive = tree(driveWithFiles());
    const diskanalyzer::TreemapFiles files = filesOfDriveWithFiles();
    const TreemapMetrics metrics = plainMetrics();
    const TreemapLayout layout =
        diskanalyzer::LayOutTreemap(*drive, {0, 0, 400, 300}, metrics, diskanalyzer::TreemapMeasure::Size, &files);
    checkLayout(layout, metrics);
    // A directory with no subdirectories holds its files too, when some are known.
    const std::vector<std::string> expected{"C:\\",           "C:\\b",       "C:\\b\\x",   "C:\\b\\y",
                                            "C:\\b\\mid.bin", "C:\\b files", "C:\\c",      "C:\\BIG.ISO",
                                            "C:\\ files",     "C:\\a",       "C:\\a files"};
    QCOMPARE(tilePaths(layout), expected);
    QCOMPARE(findTile(layout, "C:\\", true)->size, 20000);  // tiny.iso stays in it
    QCOMPARE(findTile(layout, "C:\\b", true)->size, 5000);
    QCOMPARE(findTile(layout, "C:\\a", true)->size, 10000);  // too-big does not fit in it

    // By space on disk, which the list does not know, the files stay one block.
    auto measured = guitest::makeDirTree(driveWithFiles());
    std::vector<DirInfo*> pending{measured.get()};
    while (!pending.empty()) {
      DirInfo* dir = pending.back();
      pending.pop_back();
      dir->OnDisk = dir->Size;
      for (auto& child : dir->Children) pending.push_back(child.get());
    }
    const auto shown = diskanalyzer::PrepareForShowing(std::move(measured));
    const TreemapLayout byOnDisk =
        diskanalyzer::LayOutTreemap(*shown, {0, 0, 400, 300}, metrics, diskanalyzer::TreemapMeasure::OnDisk, &files);
    for (const TreemapTile& tile : byOnDisk.tiles) QVERIFY2(tile.file == nullptr, tileName(tile).c_str());
  }

  void aFileLaidOutTooThinGoesBackIntoTheBlock() {
    // In 400 x 100: big takes 360 x 100; the block of 3,900 then 40 x 97.5,
    // which leaves f of 100 a strip 2.5 px high, too thin: f joins the block.
    const auto drive = tree({"C:\\", 40000, {{"C:\\big", 36000, {}}}});
    const diskanalyzer::TreemapFiles files({largeFile("C:\\f", 100)});
    const TreemapMetrics metrics = plainMetrics();
    const TreemapLayout layout =
        diskanalyzer::LayOutTreemap(*drive, {0, 0, 400, 100}, metrics, diskanalyzer::TreemapMeasure::Size, &files);
    checkLayout(layout, metrics);
    QCOMPARE(tilePaths(layout), (std::vector<std::string>{"C:\\", "C:\\big", "C:\\ files"}));
    QCOMPARE(findTile(layout, "C:\\", true)->size, 4000);
    QCOMPARE(findTile(layout, "C:\\", true)->rect.area(), 4000.0);
  }

  // A type is marked where its bytes are: its files, and of each files block
  // the share of the block the type's other bytes in that directory take.
  void aTypeIsMarkedInProportion_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("shares");  // "PATH=BYTES", as the statistics list the type's directories
    QTest::addColumn<QStringList>("marked");  // "TILE=SHARE" for every tile marked at all
    QTest::newRow("a file of the type, its name in capitals, and the rest in its block")
        << "iso" << QStringList{"C:\\=40000"} << QStringList{"C:\\BIG.ISO=1", "C:\\ files=0.5"};
    QTest::newRow("a block with none of the type left")
        << "bin" << QStringList{"C:\\b\\=5000"} << QStringList{"C:\\b\\mid.bin=1"};
    QTest::newRow("a block in part, its parents not at all")
        << "txt" << QStringList{"C:\\b\\=1250", "C:\\=20000"} << QStringList{"C:\\b files=0.25", "C:\\ files=1"};
    QTest::newRow("a directory not listed, or the type nowhere")
        << "mp4" << QStringList{"C:\\c\\=900"} << QStringList{};
  }
  void aTypeIsMarkedInProportion() {
    QFETCH(QString, extension);
    QFETCH(QStringList, shares);
    QFETCH(QStringList, marked);
    const auto drive = tree(driveWithFiles());
    const diskanalyzer::TreemapFiles files = filesOfDriveWithFiles();
    const TreemapLayout layout = diskanalyzer::LayOutTreemap(*drive, {0, 0, 400, 300}, plainMetrics(),
                                                             diskanalyzer::TreemapMeasure::Size, &files);
    std::vector<diskanalyzer::DirectoryShare> directories;
    for (const QString& share : shares) {
      directories.push_back({share.section('=', 0, 0).toStdString(), share.section('=', 1).toLongLong()});
    }
    const std::vector<double> marks = diskanalyzer::MarkTypeInTreemap(layout, extension.toStdString(), directories);
    QCOMPARE(marks.size(), layout.tiles.size());
    QStringList got;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (marks[i] > 0) got.append(QString::fromStdString(tileName(layout.tiles[i])) + "=" + QString::number(marks[i]));
    }
    QCOMPARE(got, marked);
  }
};

TARNWICK_GUI_TEST_CLASS(TreemapLayoutTest)
#include "TreemapLayoutTest.moc"
