// The Disk Analyzer page's tree: rows, order, texts, navigation; and the small
// pieces the page is made of (bar and name texts, elapsed time, the
// preparation of a result).

#include <QHeaderView>
#include <QLineEdit>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <vector>

#include "DiskAnalyzerFixture.h"
#include "TestClasses.h"
#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/ShownTree.h"
#include "gui/diskanalyzer/DirTreeItem.h"
#include "gui/diskanalyzer/PercentBarDelegate.h"

using diskanalyzer::DirInfo;
using guitest::childTexts;
using guitest::DirSpec;

namespace {

constexpr std::int64_t KB = 1024;
constexpr std::int64_t GB = 1024 * 1024 * 1024;

// C:\ 100 B: b 60 (x 30, y 30), c 30, a 10; listed in name order as an analysis leaves them.
DirSpec sampleDrive() {
  return {
      "C:\\", 100, {{"C:\\a", 10, {}}, {"C:\\b", 60, {{"C:\\b\\y", 30, {}}, {"C:\\b\\x", 30, {}}}}, {"C:\\c", 30, {}}}};
}

// Three levels, with equal sizes and names out of size order at the second:
// C:\ 100 B: b 60 (y 30, x 30 with deep 30), c 30 (k 20, m 10), a 10.
DirSpec deeperDrive() {
  return {"C:\\",
          100,
          {{"C:\\a", 10, {}},
           {"C:\\b", 60, {{"C:\\b\\y", 30, {}}, {"C:\\b\\x", 30, {{"C:\\b\\x\\deep", 30, {}}}}}},
           {"C:\\c", 30, {{"C:\\c\\k", 20, {}}, {"C:\\c\\m", 10, {}}}}}};
}

QTreeWidgetItem* rowOf(QTreeWidget* view, const std::string& path) {
  for (QTreeWidgetItem* row : guitest::allRows(view)) {
    if (gui::dirOfRow(row)->Path == path) return row;
  }
  return nullptr;
}

// Expands every row, level by level, as clicks on the arrows would.
void expandEveryRow(QTreeWidget* view) {
  std::vector<QTreeWidgetItem*> pending{view->topLevelItem(0)};
  while (!pending.empty()) {
    QTreeWidgetItem* row = pending.back();
    pending.pop_back();
    row->setExpanded(true);
    for (int i = 0; i < row->childCount(); ++i) pending.push_back(row->child(i));
  }
}

}  // namespace

class DiskAnalyzerTreeTest : public QObject {
  Q_OBJECT

 private slots:
  void percentBarText_data() {
    QTest::addColumn<double>("percentage");
    QTest::addColumn<QString>("text");
    auto bar = [](int filled, const char* number) {
      return QString(filled, QChar(0x2588)) + QString(20 - filled, QChar(0x2591)) + " " + number;
    };
    QTest::newRow("zero") << 0.0 << bar(0, "0.0%");
    QTest::newRow("just under one cell") << 4.99 << bar(0, "5.0%");
    QTest::newRow("one cell") << 5.0 << bar(1, "5.0%");
    QTest::newRow("nine cells") << 45.3 << bar(9, "45.3%");
    QTest::newRow("just under full") << 99.99 << bar(19, "100.0%");
    QTest::newRow("full") << 100.0 << bar(20, "100.0%");
    QTest::newRow("above full stays full") << 250.0 << bar(20, "250.0%");
  }
  void percentBarText() {
    QFETCH(double, percentage);
    QFETCH(QString, text);
    QCOMPARE(gui::percentBarText(percentage), text);
  }

  void getBaseName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("drive root keeps its backslash") << "C:\\"
                                                    << "C:\\";
    QTest::newRow("windows directory") << "C:\\Users\\Bob"
                                       << "Bob";
    QTest::newRow("posix directory") << "/home/bob"
                                     << "bob";
    QTest::newRow("posix root") << "/"
                                << "/";
    QTest::newRow("trailing separator is not a split") << "C:\\Users\\Bob\\"
                                                       << "Bob\\";
    QTest::newRow("mixed separators") << "C:/data\\logs"
                                      << "logs";
    QTest::newRow("no separator") << "name"
                                  << "name";
    QTest::newRow("empty") << ""
                           << "";
  }
  void getBaseName() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(diskanalyzer::GetBaseName(path.toStdString())), name);
  }

  void formatElapsed_data() {
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64{0} << "0s";
    QTest::newRow("below a second") << qint64{850} << "850ms";
    QTest::newRow("one second") << qint64{1000} << "1s";
    QTest::newRow("one and a half") << qint64{1500} << "1.5s";
    QTest::newRow("milliseconds kept") << qint64{12345} << "12.345s";
    QTest::newRow("a minute") << qint64{60000} << "1m0s";
    QTest::newRow("minutes and seconds") << qint64{123400} << "2m3.4s";
    QTest::newRow("an hour") << qint64{3600000} << "1h0m0s";
    QTest::newRow("everything") << qint64{3723004} << "1h2m3.004s";
    QTest::newRow("seconds within the minute") << qint64{61050} << "1m1.05s";
  }
  void formatElapsed() {
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(diskanalyzer::FormatElapsed(std::chrono::milliseconds(milliseconds))), text);
  }

  void formatRunFigures_data() {
    QTest::addColumn<qint64>("directories");
    QTest::addColumn<qint64>("files");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("the start") << qint64{0} << qint64{0} << qint64{0} << qint64{0}
                               << QString::fromUtf8("0 folders \u00b7 0 files \u00b7 0 B \u00b7 0:00");
    QTest::newRow("one of each") << qint64{1} << qint64{1} << qint64{1} << qint64{1}
                                 << QString::fromUtf8("1 folder \u00b7 1 file \u00b7 1 B \u00b7 0:01");
    QTest::newRow("thousands") << qint64{12345} << qint64{234567} << qint64{19756849561} << qint64{7}
                               << QString::fromUtf8("12,345 folders \u00b7 234,567 files \u00b7 18.4 GB \u00b7 0:07");
    QTest::newRow("exactly a thousand, minutes")
        << qint64{1000} << qint64{999} << qint64{1536 * KB} << qint64{600}
        << QString::fromUtf8("1,000 folders \u00b7 999 files \u00b7 1.5 MB \u00b7 10:00");
    QTest::newRow("millions, hours") << qint64{1234567} << qint64{12345678} << qint64{3 * GB} << qint64{3723}
                                     << QString::fromUtf8(
                                            "1,234,567 folders \u00b7 12,345,678 files \u00b7 3 GB \u00b7 1:02:03");
  }
  void formatRunFigures() {
    QFETCH(qint64, directories);
    QFETCH(qint64, files);
    QFETCH(qint64, bytes);
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(
                 diskanalyzer::FormatRunFigures(directories, files, bytes, std::chrono::seconds(seconds))),
             text);
  }

  void preparingSortsEveryLevelLargestFirstAndLinksParents() {
    std::unique_ptr<DirInfo> measured = guitest::makeDirTree(sampleDrive());
    // Links that are wrong, as if nobody had set them.
    measured->Parent = measured.get();
    for (auto& child : measured->Children) {
      child->Parent = nullptr;
      for (auto& grandchild : child->Children) grandchild->Parent = nullptr;
    }
    std::shared_ptr<const DirInfo> tree = diskanalyzer::PrepareForShowing(std::move(measured));

    auto paths = [](const DirInfo& dir) {
      QStringList list;
      for (const auto& child : dir.Children) list.append(QString::fromStdString(child->Path));
      return list;
    };
    QCOMPARE(paths(*tree), QStringList({"C:\\b", "C:\\c", "C:\\a"}));
    // Equal sizes keep the order they came in: name order after an analysis.
    QCOMPARE(paths(*tree->Children[0]), QStringList({"C:\\b\\y", "C:\\b\\x"}));
    QVERIFY(tree->Parent == nullptr);
    for (const auto& child : tree->Children) QCOMPARE(child->Parent, tree.get());
    QCOMPARE(tree->Children[0]->Children[1]->Parent, tree->Children[0].get());
    QVERIFY(diskanalyzer::PrepareForShowing(nullptr) == nullptr);
  }

  void restoreParentPointersLinksEveryLevel() {
    std::unique_ptr<DirInfo> tree = guitest::makeDirTree({"r", 3, {{"r/a", 2, {{"r/a/x", 2, {}}}}, {"r/b", 1, {}}}});
    // As loaded from a file: no links at all.
    auto unlink = [](auto& self, DirInfo& dir) -> void {
      dir.Parent = reinterpret_cast<DirInfo*>(&self);  // anything but the right one
      for (auto& child : dir.Children) self(self, *child);
    };
    unlink(unlink, *tree);
    diskanalyzer::RestoreParentPointers(tree.get(), nullptr);
    diskanalyzer::RestoreParentPointers(nullptr, tree.get());  // skipped
    QVERIFY(tree->Parent == nullptr);
    QCOMPARE(tree->Children[0]->Parent, tree.get());
    QCOMPARE(tree->Children[1]->Parent, tree.get());
    QCOMPARE(tree->Children[0]->Children[0]->Parent, tree->Children[0].get());
  }

  // Styles that grey the inactive highlight would hide the bars whenever
  // another widget or window has the focus.
  void barsKeepTheActiveHighlightWithoutFocus() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    const QColor active(200, 0, 0);
    const QColor inactive(230, 230, 230);
    QPalette palette = tab->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, active);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, inactive);
    tab->setPalette(palette);
    tab->resize(700, 400);
    tab->showResult(std::shared_ptr<const DirInfo>(guitest::makeDirTree(sampleDrive())));
    tab->treeWidget->clearSelection();
    tab->treeWidget->setCurrentItem(nullptr);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(!tab->isActiveWindow());
    QVERIFY(!tab->treeWidget->hasFocus());

    // Row "b", 60 %: most of its bar's track in the active colour, none in the inactive one.
    QTreeWidgetItem* b = tab->treeWidget->topLevelItem(0)->child(0);
    const QRect cell = tab->treeWidget->visualRect(tab->treeWidget->indexFromItem(b, gui::DirTreeItem::kPercentColumn));
    const QImage image = tab->treeWidget->viewport()->grab(cell).toImage();
    int activePixels = 0;
    int inactivePixels = 0;
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, image.height() / 2);
      activePixels += colour == active ? 1 : 0;
      inactivePixels += colour == inactive ? 1 : 0;
    }
    QVERIFY2(activePixels > image.width() / 3, qPrintable(QString::number(activePixels)));
    QCOMPARE(inactivePixels, 0);
  }

  void rendersLargestFirstWithTextsAndPaths() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    // Unsorted as it comes: the rows are sorted all the same.
    std::shared_ptr<const DirInfo> tree = guitest::makeDirTree(sampleDrive());
    tab->showResult(tree);

    QCOMPARE(tab->treeWidget->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    QCOMPARE(top->text(0), "C:\\");
    QCOMPARE(top->text(1), "100 B");
    QCOMPARE(top->text(gui::DirTreeItem::kPercentColumn), gui::percentBarText(100));
    QVERIFY(top->isExpanded());
    QCOMPARE(childTexts(top, 0), QStringList({"b", "c", "a"}));
    QCOMPARE(childTexts(top, gui::DirTreeItem::kPercentColumn),
             QStringList({gui::percentBarText(60), gui::percentBarText(30), gui::percentBarText(10)}));
    QTreeWidgetItem* b = top->child(0);
    QVERIFY(!b->isExpanded());
    b->setExpanded(true);
    // Equal sizes keep the order they came in.
    QCOMPARE(childTexts(b, 0), QStringList({"y", "x"}));
    QCOMPARE(childTexts(b, gui::DirTreeItem::kPercentColumn),
             QStringList({gui::percentBarText(50), gui::percentBarText(50)}));

    // Every row knows its directory and carries its path.
    const auto rows = guitest::allRows(tab->treeWidget);
    QCOMPARE(rows.size(), std::size_t{6});
    for (QTreeWidgetItem* row : rows) {
      const DirInfo* dir = gui::dirOfRow(row);
      QVERIFY(dir != nullptr);
      QCOMPARE(row->data(0, Qt::UserRole).toString(), QString::fromStdString(dir->Path));
      QCOMPARE(row->text(0), QString::fromStdString(diskanalyzer::GetBaseName(dir->Path)));
    }
    QCOMPARE(gui::dirOfRow(b), tree->Children[1].get());
    QCOMPARE(tab->treeWidget->sortColumn(), 1);
    QCOMPARE(tab->treeWidget->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(tab->treeWidget->isSortingEnabled());
  }

  void sizeColumnComparesBytesNotTexts() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    // As texts "9 KB" would sort above "80 GB", and "5 KB" above "10 KB".
    std::shared_ptr<const DirInfo> tree = guitest::makeDirTree(
        {"D:\\",
         80 * GB + 24 * KB,
         {{"D:\\big", 80 * GB, {}}, {"D:\\nine", 9 * KB, {}}, {"D:\\ten", 10 * KB, {}}, {"D:\\five", 5 * KB, {}}}});
    tab->showResult(tree);
    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    QCOMPARE(childTexts(top, 0), QStringList({"big", "ten", "nine", "five"}));
    QCOMPARE(childTexts(top, 1), QStringList({"80 GB", "10 KB", "9 KB", "5 KB"}));

    // Header clicks: Folder sorts by text, Size by bytes again.
    tab->treeWidget->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(childTexts(top, 0), QStringList({"big", "five", "nine", "ten"}));
    tab->treeWidget->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(childTexts(top, 0), QStringList({"five", "nine", "ten", "big"}));
  }

  void zeroSizes() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());

    // An empty drive: no rows at all.
    tab->showResult(guitest::makeDirTree({"E:\\", 0, {}}));
    QCOMPARE(tab->treeWidget->topLevelItemCount(), 0);
    tab->renderTree(nullptr);
    QCOMPARE(tab->treeWidget->topLevelItemCount(), 0);

    // A hand-edited cache: the root says 0 B while its children hold more.
    tab->showResult(guitest::makeDirTree({"E:\\", 0, {{"E:\\a", 30, {{"E:\\a\\x", 30, {}}}}, {"E:\\b", 20, {}}}}));
    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    QVERIFY(top != nullptr);
    QCOMPARE(top->text(1), "0 B");
    QCOMPARE(top->text(gui::DirTreeItem::kPercentColumn), gui::percentBarText(0));
    QCOMPARE(childTexts(top, gui::DirTreeItem::kPercentColumn),
             QStringList({gui::percentBarText(0), gui::percentBarText(0)}));
    top->child(0)->setExpanded(true);
    QCOMPARE(top->child(0)->child(0)->text(gui::DirTreeItem::kPercentColumn), gui::percentBarText(100));
  }

  // The Percent column draws a bar in the highlight colour, as long as the share, and apart from
  // its neighbours; the rows keep their text bar.
  void percentColumnDrawsHighlightBars() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    tab->showResult(guitest::makeDirTree(
        {"C:\\", 200, {{"C:\\all", 200, {}}, {"C:\\half", 100, {}}, {"C:\\quarter", 50, {}}, {"C:\\none", 0, {}}}}));
    QAbstractItemDelegate* delegate = tab->treeWidget->itemDelegateForColumn(gui::DirTreeItem::kPercentColumn);
    QVERIFY(dynamic_cast<gui::PercentBarDelegate*>(delegate) != nullptr);

    const QColor highlight(200, 0, 0);
    const QColor selectedBar(0, 0, 200);
    QStyleOptionViewItem option;
    option.initFrom(tab->treeWidget);
    option.palette.setColor(QPalette::Highlight, highlight);
    option.palette.setColor(QPalette::HighlightedText, selectedBar);
    option.rect = QRect(0, 0, 300, 24);
    auto paint = [&](const QModelIndex& index, QStyle::State state) {
      QImage image(option.rect.size(), QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      QStyleOptionViewItem cell = option;
      cell.state |= state;
      delegate->paint(&painter, cell, index);
      return image;
    };
    // The pixels of line y that hold `colour`.
    auto countIn = [](const QImage& image, int y, const QColor& colour) {
      int count = 0;
      for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour ? 1 : 0;
      return count;
    };
    // The first unbroken run of `colour` along line y, near the cell's left edge; the figure's
    // text beside the bar may hold a pixel of the same colour.
    auto barLength = [](const QImage& image, int y, const QColor& colour) {
      int x = 0;
      while (x < 10 && image.pixelColor(x, y) != colour) ++x;
      int length = 0;
      while (x + length < image.width() && image.pixelColor(x + length, y) == colour) ++length;
      return length;
    };

    const QModelIndex top = tab->treeWidget->model()->index(0, 0);
    QMap<QString, int> lengths;
    for (int row = 0; row < 4; ++row) {
      const QModelIndex index = tab->treeWidget->model()->index(row, gui::DirTreeItem::kPercentColumn, top);
      const DirInfo* dir = gui::dirOfRow(tab->treeWidget->topLevelItem(0)->child(row));
      const double percentage = static_cast<double>(dir->Size) / 2;
      QCOMPARE(index.data().toString(), gui::percentBarText(percentage));

      const QImage image = paint(index, QStyle::State_Enabled);
      const int length = barLength(image, image.height() / 2, highlight);
      lengths[QString::fromStdString(diskanalyzer::GetBaseName(dir->Path))] = length;
      QCOMPARE(countIn(image, image.height() / 2, highlight), length);
      // The gap: the first and last lines of the cell hold no bar; every line between holds all of it.
      for (int y :
           {0, gui::PercentBarDelegate::kGap - 1, image.height() - gui::PercentBarDelegate::kGap, image.height() - 1}) {
        QCOMPARE(countIn(image, y, highlight), 0);
      }
      QCOMPARE(barLength(image, gui::PercentBarDelegate::kGap, highlight), length);
      QCOMPARE(barLength(image, image.height() - gui::PercentBarDelegate::kGap - 1, highlight), length);
      // Selected, the bar takes the highlighted text's colour over the highlight.
      const QImage selected = paint(index, QStyle::State_Enabled | QStyle::State_Selected);
      QCOMPARE(barLength(selected, image.height() / 2, selectedBar), length);
    }
    QVERIFY2(lengths["all"] > 150 && lengths["all"] < 300, qPrintable(QString::number(lengths["all"])));
    QVERIFY(qAbs(lengths["half"] * 2 - lengths["all"]) <= 2);
    QVERIFY(qAbs(lengths["quarter"] * 4 - lengths["all"]) <= 4);
    QCOMPARE(lengths["none"], 0);
  }

  void rowsAreMadeWhenTheirParentIsFirstExpanded() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    std::shared_ptr<const DirInfo> tree = diskanalyzer::PrepareForShowing(guitest::makeDirTree(deeperDrive()));
    tab->showResult(tree);
    QTreeWidget* view = tab->treeWidget;
    QAbstractItemModel* model = view->model();

    // The top row and its children only; those with directories below can be expanded all the same.
    QCOMPARE(guitest::allRows(view).size(), std::size_t{4});
    QTreeWidgetItem* top = view->topLevelItem(0);
    QCOMPARE(childTexts(top, 0), QStringList({"b", "c", "a"}));
    const QModelIndex topIndex = model->index(0, 0);
    QVERIFY(model->hasChildren(model->index(0, 0, topIndex)));
    QVERIFY(model->hasChildren(model->index(1, 0, topIndex)));
    QVERIFY(!model->hasChildren(model->index(2, 0, topIndex)));
    QCOMPARE(top->child(0)->childCount(), 0);

    // From the keyboard: Right opens the current row, and its rows are there, with their texts.
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    view->setCurrentItem(top->child(1));
    QTest::keyClick(view, Qt::Key_Right);
    QTreeWidgetItem* c = top->child(1);
    QVERIFY(c->isExpanded());
    QCOMPARE(childTexts(c, 0), QStringList({"k", "m"}));
    QCOMPARE(childTexts(c, 1), QStringList({"20 B", "10 B"}));
    QCOMPARE(childTexts(c, gui::DirTreeItem::kPercentColumn),
             QStringList({gui::percentBarText(200.0 / 3), gui::percentBarText(100.0 / 3)}));
    QCOMPARE(gui::dirOfRow(c->child(1)), tree->Children[1]->Children[1].get());
    QCOMPARE(guitest::allRows(view).size(), std::size_t{6});

    // Closed and opened again: made once.
    c->setExpanded(false);
    c->setExpanded(true);
    QCOMPARE(c->childCount(), 2);

    // "*" opens a row and everything below it.
    view->setCurrentItem(top->child(0));
    QTest::keyClick(view, Qt::Key_Asterisk);
    QCOMPARE(guitest::allRows(view).size(), std::size_t{9});
    QVERIFY(rowOf(view, "C:\\b\\x\\deep") != nullptr);

    // A new rendering starts again from the top row's children; opening everything makes every row.
    tab->navigateInto(tree.get());
    QCOMPARE(guitest::allRows(view).size(), std::size_t{4});
    view->expandAll();
    QCOMPARE(guitest::allRows(view).size(), std::size_t{9});
  }

  // Shares sort as numbers: "9.5%" comes before "10.0%".
  void percentColumnSortsByShare() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    tab->showResult(diskanalyzer::PrepareForShowing(
        guitest::makeDirTree({"C:\\", 1000, {{"C:\\big", 805, {}}, {"C:\\ten", 100, {}}, {"C:\\small", 95, {}}}})));
    QTreeWidget* view = tab->treeWidget;
    view->sortByColumn(gui::DirTreeItem::kPercentColumn, Qt::AscendingOrder);
    QCOMPARE(childTexts(view->topLevelItem(0), 0), QStringList({"small", "ten", "big"}));
    view->sortByColumn(gui::DirTreeItem::kPercentColumn, Qt::DescendingOrder);
    QCOMPARE(childTexts(view->topLevelItem(0), 0), QStringList({"big", "ten", "small"}));
  }

  // Rows made after a header click follow that click's order, and equal
  // keys keep the order of the directory's list, as if every row had been
  // there when the header was clicked.
  void rowsMadeLaterAreSortedAsTheTreeIs_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::newRow("size, largest first") << 1 << Qt::DescendingOrder;
    QTest::newRow("size, smallest first") << 1 << Qt::AscendingOrder;
    QTest::newRow("folder, a to z") << 0 << Qt::AscendingOrder;
    QTest::newRow("folder, z to a") << 0 << Qt::DescendingOrder;
    QTest::newRow("percent, smallest first") << gui::DirTreeItem::kPercentColumn << Qt::AscendingOrder;
  }
  void rowsMadeLaterAreSortedAsTheTreeIs() {
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    tab->showResult(diskanalyzer::PrepareForShowing(guitest::makeDirTree(deeperDrive())));
    QTreeWidget* view = tab->treeWidget;
    view->sortByColumn(column, order);
    expandEveryRow(view);

    // Each level against its directory's list, stably sorted by the column's key.
    auto lessThan = [column](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
      if (column == 0) return a->text(column) < b->text(column);
      return gui::dirOfRow(a)->Size < gui::dirOfRow(b)->Size;  // a share follows the size
    };
    int levels = 0;
    for (QTreeWidgetItem* parent : guitest::allRows(view)) {
      if (parent->childCount() == 0) continue;
      std::vector<QTreeWidgetItem*> expected;
      for (const auto& child : gui::dirOfRow(parent)->Children) {
        for (int i = 0; i < parent->childCount(); ++i) {
          if (gui::dirOfRow(parent->child(i)) == child.get()) expected.push_back(parent->child(i));
        }
      }
      std::stable_sort(expected.begin(), expected.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return order == Qt::AscendingOrder ? lessThan(a, b) : lessThan(b, a);
      });
      std::vector<QTreeWidgetItem*> shown;
      for (int i = 0; i < parent->childCount(); ++i) shown.push_back(parent->child(i));
      QCOMPARE(shown, expected);
      ++levels;
    }
    QCOMPARE(levels, 4);
  }

  void selectNodeOpensTheRowsAboveIt() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    DirSpec spec = deeperDrive();
    // Enough rows that the last is out of sight.
    for (int i = 0; i < 200; ++i) spec.children[2].children.push_back({"C:\\c\\n" + std::to_string(i), 0, {}});
    std::shared_ptr<const DirInfo> tree = diskanalyzer::PrepareForShowing(guitest::makeDirTree(spec));
    QTreeWidget* view = tab->treeWidget;
    QVERIFY(!tab->selectNode(*tree));  // nothing shown yet

    tab->showResult(tree);
    tab->resize(600, 400);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    const DirInfo& x = *tree->Children[0]->Children[1];
    const DirInfo& deep = *x.Children[0];
    QCOMPARE(QString::fromStdString(deep.Path), "C:\\b\\x\\deep");
    // The rows above are opened; the node's own stay unmade.
    QVERIFY(tab->selectNode(x));
    QCOMPARE(gui::dirOfRow(view->currentItem()), &x);
    QVERIFY(view->currentItem()->parent()->isExpanded());
    QVERIFY(!view->currentItem()->isExpanded());
    QCOMPARE(view->currentItem()->childCount(), 0);
    QVERIFY(tab->selectNode(deep));
    QTreeWidgetItem* row = view->currentItem();
    QCOMPARE(gui::dirOfRow(row), &deep);
    QVERIFY(row->isSelected());
    QVERIFY(row->parent()->isExpanded() && row->parent()->parent()->isExpanded());
    QCOMPARE(gui::dirOfRow(row->parent()), &x);

    // The top row closed: opened again. A row out of sight is scrolled to.
    view->topLevelItem(0)->setExpanded(false);
    const DirInfo& last = *tree->Children[1]->Children.back();
    QVERIFY(tab->selectNode(last));
    row = view->currentItem();
    QCOMPARE(gui::dirOfRow(row), &last);
    QVERIFY(view->topLevelItem(0)->isExpanded());
    QVERIFY(view->viewport()->rect().contains(view->visualItemRect(row)));

    // The top row's own directory; then, walked into b, nodes outside it are refused and nothing changes.
    QVERIFY(tab->selectNode(*tree));
    QCOMPARE(view->currentItem(), view->topLevelItem(0));
    tab->navigateInto(tree->Children[0].get());
    QVERIFY(tab->selectNode(deep));
    row = view->currentItem();
    for (const DirInfo* outside : std::vector<const DirInfo*>{tree.get(), tree->Children[1].get(), &last}) {
      QVERIFY(!tab->selectNode(*outside));
      QCOMPARE(view->currentItem(), row);
    }
  }

  void navigationWalksInAndBack() {
    guitest::FakeWorld world;
    auto tab = guitest::newTab(world.services());
    std::shared_ptr<const DirInfo> tree = diskanalyzer::PrepareForShowing(guitest::makeDirTree(sampleDrive()));
    tab->showResult(tree);
    const DirInfo* root = tree.get();
    QVERIFY(!tab->backBtn->isEnabled());
    QCOMPARE(tab->navigationStack, std::vector<const DirInfo*>{root});
    QCOMPARE(tab->currentPath->text(), "C:\\");

    // Back with the root alone does nothing.
    tab->statusLabel->setText("unchanged");
    tab->backBtn->click();  // disabled: no click
    tab->onBackClicked();
    QCOMPARE(tab->statusLabel->text(), "unchanged");
    QCOMPARE(tab->currentData, root);

    const DirInfo* b = root->Children[0].get();
    tab->navigateInto(b);
    QCOMPARE(tab->currentData, b);
    QCOMPARE(tab->navigationStack, (std::vector<const DirInfo*>{root, b}));
    QCOMPARE(tab->currentPath->text(), "C:\\b");
    QVERIFY(tab->backBtn->isEnabled());
    QCOMPARE(tab->statusLabel->text(), "Current: C:\\b (60 B)");
    QTreeWidgetItem* top = tab->treeWidget->topLevelItem(0);
    QCOMPARE(top->text(0), "b");
    QCOMPARE(top->text(gui::DirTreeItem::kPercentColumn), gui::percentBarText(100));
    QCOMPARE(guitest::allRows(tab->treeWidget).size(), std::size_t{3});

    tab->navigateInto(b->Children[0].get());
    QCOMPARE(tab->navigationStack.size(), std::size_t{3});

    QTest::mouseClick(tab->backBtn, Qt::LeftButton);
    QCOMPARE(tab->currentData, b);
    QVERIFY(tab->backBtn->isEnabled());
    QTest::mouseClick(tab->backBtn, Qt::LeftButton);
    QCOMPARE(tab->currentData, root);
    QCOMPARE(tab->navigationStack, std::vector<const DirInfo*>{root});
    QVERIFY(!tab->backBtn->isEnabled());
    QCOMPARE(tab->currentPath->text(), "C:\\");
    QCOMPARE(tab->statusLabel->text(), "Current: C:\\ (100 B)");
    QCOMPARE(tab->treeWidget->topLevelItem(0)->text(0), "C:\\");

    // A new result starts over at its root.
    tab->navigateInto(b);
    std::shared_ptr<const DirInfo> newer = guitest::makeDirTree({"C:\\", 5, {}});
    tab->showResult(newer);
    QCOMPARE(tab->navigationStack, std::vector<const DirInfo*>{newer.get()});
    QCOMPARE(tab->rootData, newer);
    QVERIFY(!tab->backBtn->isEnabled());
  }
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerTreeTest)
#include "DiskAnalyzerTreeTest.moc"
