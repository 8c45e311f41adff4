// Browsing the Disk Analyzer tree from the keyboard, and the Folder column
// as rows open and close. Nothing here touches the file system: the rows'
// paths are made up, and no action is confirmed.

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include "DiskAnalyzerFixture.h"
#include "ModalAnswerer.h"
#include "TestClasses.h"
#include "diskanalyzer/ShownTree.h"
#include "gui/diskanalyzer/DirTreeItem.h"

using diskanalyzer::DirInfo;
using guitest::SeenMessageBox;

namespace {

// C:\ 100 B: b 60 (x 30 with deep 30, y 30), c 30, a 10.
guitest::DirSpec sampleDrive() {
  // C:\b has to stay the first child, because keysOnTheCurrentRow walks into Children[0], and C:\a
  // has to stay childless, because Return on it must find nothing to open.
  return {"C:\\",
          100,
          {{"C:\\b", 60, {{"C:\\b\\x", 30, {{"C:\\b\\x\\deep", 30, {}}}}, {"C:\\b\\y", 30, {}}}},
           {"C:\\c", 30, {}},
           {"C:\\a", 10, {}}}};
}

// Rows for which dirOfRow gives null are skipped. A missing path ends the whole run through
// qFatal, so callers use the result without a null check.
QTreeWidgetItem* rowOf(QTreeWidget* tree, const std::string& path) {
  for (QTreeWidgetItem* row : guitest::allRows(tree)) {
    if (const DirInfo* dir = gui::dirOfRow(row); dir != nullptr && dir->Path == path) return row;
  }
  qFatal("no row for %s", path.c_str());
}

// A menu can remain a child of the tree while hidden, so visibility decides, not existence. Null
// means that no menu is open.
QMenu* openMenu(QTreeWidget* tree) {
  for (QMenu* menu : tree->findChildren<QMenu*>()) {
    if (menu->isVisible()) return menu;
  }
  return nullptr;
}

}  // namespace

class DiskAnalyzerBrowsingTest : public QObject {
  Q_OBJECT

 private:
  // The tab is built on this world's services, so the world has to outlive it; cleanup() resets
  // them in that order.
  std::unique_ptr<guitest::FakeWorld> world_;
  guitest::TestTab tab_;
  std::shared_ptr<const DirInfo> tree_;

  void showTab(const guitest::DirSpec& spec) {
    world_ = std::make_unique<guitest::FakeWorld>();
    world_->drives = {"C:\\"};
    tab_ = guitest::newTab(world_->services());
    // Kept so that tests can compare currentData with the very object shown, not just with an
    // equal path.
    tree_ = diskanalyzer::PrepareForShowing(guitest::makeDirTree(spec));
    tab_->showResult(tree_);
    // A fixed size gives the Folder column test a view wide enough for its medium name to fit
    // within half of it.
    tab_->resize(800, 600);
    tab_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab_.get()));
  }

 private slots:
  void cleanup() {
    for (QMenu* menu : tab_->treeWidget->findChildren<QMenu*>()) menu->hide();
    tab_.reset();
    // Background work may outlast the tab and still use the fake world, so it has to finish before
    // the world goes.
    QVERIFY(guitest::waitForBackgroundTasks());
    world_.reset();
  }

  // From C:\b, shown after walking in from C:\, with the row C:\b\x current.
  void keysOnTheCurrentRow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("shown");  // the directory shown afterwards
    QTest::addColumn<bool>("menu");
    // QTest checks each value's type against its column, and Qt::NoModifier alone is a plain enum
    // value, not Qt::KeyboardModifiers. The rows below wrap their modifiers for the same reason.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("Return walks in") << int{Qt::Key_Return} << none << "C:\\b\\x" << false;
    // Qt reports keypad Enter with KeypadModifier set, so a handler that accepts only unmodified
    // keys would miss it.
    QTest::newRow("keypad Enter walks in")
        << int{Qt::Key_Enter} << Qt::KeyboardModifiers(Qt::KeypadModifier) << "C:\\b\\x" << false;
    QTest::newRow("Backspace goes back") << int{Qt::Key_Backspace} << none << "C:\\" << false;
    QTest::newRow("Alt+Left goes back") << int{Qt::Key_Left} << Qt::KeyboardModifiers(Qt::AltModifier) << "C:\\"
                                        << false;
    QTest::newRow("Left alone does not") << int{Qt::Key_Left} << none << "C:\\b" << false;
    QTest::newRow("Menu opens the menu") << int{Qt::Key_Menu} << none << "C:\\b" << true;
    QTest::newRow("Shift+F10 opens the menu")
        << int{Qt::Key_F10} << Qt::KeyboardModifiers(Qt::ShiftModifier) << "C:\\b" << true;
    QTest::newRow("F10 alone does not") << int{Qt::Key_F10} << none << "C:\\b" << false;
  }
  void keysOnTheCurrentRow() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, shown);
    QFETCH(bool, menu);
    showTab(sampleDrive());
    tab_->navigateInto(tree_->Children[0].get());
    tab_->treeWidget->setCurrentItem(rowOf(tab_->treeWidget, "C:\\b\\x"));
    tab_->statusLabel->setText("before");

    SeenMessageBox question;
    // Set up before the key press, since a modal box would otherwise block inside keyClick. The
    // count of 0 then shows that no key here asked anything.
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::No)});
    QTest::keyClick(tab_->treeWidget, static_cast<Qt::Key>(key), modifiers);
    QCOMPARE(answerer.opened(), 0);

    QCOMPARE(QString::fromStdString(tab_->currentData->Path), shown);
    QVERIFY(world_->launches.empty());  // unlike a double-click
    QCOMPARE(world_->analyses.load(), 0);
    QMenu* open = openMenu(tab_->treeWidget);
    QCOMPARE(open != nullptr, menu);
    // Rows that expect no menu are finished here.
    if (open == nullptr) return;
    // The menu is the current row's: its Copy Location copies that row's path.
    for (QAction* action : open->actions()) {
      if (action->text() == "Copy Location") action->trigger();
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), "C:\\b\\x");
  }

  void keysWithNothingToActOnDoNothing() {
    showTab(sampleDrive());
    tab_->treeWidget->setCurrentItem(rowOf(tab_->treeWidget, "C:\\a"));  // no rows below it
    QTest::keyClick(tab_->treeWidget, Qt::Key_Return);
    QCOMPARE(tab_->currentData, tree_.get());
    QTest::keyClick(tab_->treeWidget, Qt::Key_Backspace);  // nothing to go back to
    QCOMPARE(tab_->currentData, tree_.get());

    tab_->treeWidget->setCurrentItem(nullptr);
    guitest::ModalAnswerer answerer({});
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Delete, Qt::Key_Menu}) QTest::keyClick(tab_->treeWidget, key);
    // Lets anything the keys queued run first, so that a box or menu opening late is still caught
    // below.
    QCoreApplication::processEvents();
    QCOMPARE(answerer.opened(), 0);
    QVERIFY(openMenu(tab_->treeWidget) == nullptr);
    QCOMPARE(tab_->currentData, tree_.get());
  }

  void folderColumnGrowsToFitNamesUpToHalfTheView() {
    const std::string medium(20, 'm');
    const std::string huge(400, 'h');
    showTab(
        {"C:\\",
         100,
         {{"C:\\s", 60, {{"C:\\s\\" + medium, 60, {{"C:\\s\\" + medium + "\\" + huge, 60, {}}}}}}, {"C:\\t", 40, {}}}});
    QTreeWidget* view = tab_->treeWidget;
    QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
    // The widest the column may grow by itself: a viewport of 780 pixels, for example, gives 390.
    const int half = view->viewport()->width() / 2;
    const int before = view->columnWidth(0);
    const int mediumText = view->fontMetrics().horizontalAdvance(QString::fromStdString(medium));
    // The medium name sits two levels below C:\, so its text starts at least two indentations in.
    // If the column already had that width, the growth checked next would prove nothing.
    QVERIFY(before < 2 * view->indentation() + mediumText);  // the fixture must show the fault

    rowOf(view, "C:\\s")->setExpanded(true);
    QTreeWidgetItem* mediumRow = rowOf(view, "C:\\s\\" + medium);
    const int fitted = view->columnWidth(0);
    // Staying under half shows that the name set this width, not the cap.
    QVERIFY2(fitted >= 2 * view->indentation() + mediumText && fitted < half,
             qPrintable(QString("%1 of %2").arg(fitted).arg(half)));

    mediumRow->setExpanded(true);  // a name wider than the view
    QCOMPARE(view->columnWidth(0), half);
    QTreeWidgetItem* hugeRow = rowOf(view, "C:\\s\\" + medium + "\\" + huge);
    QCOMPARE(hugeRow->toolTip(0), QString::fromStdString("C:\\s\\" + medium + "\\" + huge));
    QCOMPARE(hugeRow->text(0), QString::fromStdString(huge));  // the text itself is whole

    mediumRow->setExpanded(false);  // never narrower
    QCOMPARE(view->columnWidth(0), half);
    // This is beyond the cap, so reopening the row also shows that the cap limits growth only and
    // does not pull a wider column back.
    view->setColumnWidth(0, half + 50);  // nor narrower than the user made it
    mediumRow->setExpanded(true);
    QCOMPARE(view->columnWidth(0), half + 50);
  }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a source file,
// not in a header.
TARNWICK_GUI_TEST_CLASS(DiskAnalyzerBrowsingTest)
#include "DiskAnalyzerBrowsingTest.moc"
