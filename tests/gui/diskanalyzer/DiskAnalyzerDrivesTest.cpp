// The Disk Analyzer page's list of drives: listed on a task, and again when
// the system says drives came or went, with what the page shows left alone.

#include <QTest>
#include <QThread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestClasses.h"
#include "DiskAnalyzerFixture.h"
#include "PrivateHome.h"

using guitest::DirSpec;

namespace {

// Checks how the page learns its drives: a listing runs off the GUI thread, fills the combo box
// when it is done, and runs again after FakeWorld's drivesChanged is called. HeldListing replaces
// the listing where a test has to stop one midway; the test and the services share it, and its
// mutex guards what both threads touch. Its calls() counts listings that have started, the page's
// driveListings() those it has taken in, and the gap between the two tells a test that a listing
// is under way.
QStringList comboItems(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
  return items;
}

// A drive listing the test holds at a gate, which says on which thread it
// ran and how often.
struct HeldListing {
  std::mutex mutex;
  std::vector<std::string> drives;
  std::shared_ptr<guitest::Gate> gate;  // none: answers at once
  std::vector<QThread*> threads;

  std::vector<std::string> operator()() {
    // The gate is copied under the lock but waited on after its release. Waiting with the mutex
    // held would block calls() and a test that changes the drives meanwhile.
    std::shared_ptr<guitest::Gate> held;
    {
      std::lock_guard lock(mutex);
      threads.push_back(QThread::currentThread());
      held = gate;
    }
    if (held) held->wait();
    // Read after the wait, so a held listing answers with the drives as they are once the gate
    // opens, not as they were when it was called.
    std::lock_guard lock(mutex);
    return drives;
  }
  int calls() {
    std::lock_guard lock(mutex);
    // A thread is recorded before the wait, so a listing still held at the gate already counts.
    return static_cast<int>(threads.size());
  }
};

}  // namespace

class DiskAnalyzerDrivesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { home_ = std::make_unique<guitest::PrivateHome>(); }
  void cleanupTestCase() { home_.reset(); }
  void cleanup() { QVERIFY(guitest::waitForBackgroundTasks()); }

  // A drive that takes its time to answer holds up neither the page nor the
  // GUI thread; the first drive's cached analysis is asked for once the
  // drives are known.
  void drivesAreListedOnATask() {
    guitest::FakeWorld world;
    auto listing = std::make_shared<HeldListing>();
    listing->drives = {"C:\\", "D:\\"};
    listing->gate = std::make_shared<guitest::Gate>();
    std::mutex loadedMutex;
    std::vector<std::string> loaded;
    world.loadAnalysis = [&](const std::string& drive) -> platform::Result<diskanalyzer::SavedAnalysis> {
      std::lock_guard lock(loadedMutex);
      loaded.push_back(drive);
      return platform::Error("nothing cached", platform::ErrorKind::NotFound);
    };
    auto services = world.services();
    services.listDrives = [listing] { return (*listing)(); };

    // Built without newTab, which waits for the first listing and would end in qFatal while the
    // gate is shut.
    guitest::TestTab tab(static_cast<gui::DiskAnalyzerTab*>(gui::NewDiskAnalyzerTab(nullptr, std::move(services))));
    QCOMPARE(tab->driveListings(), 0);
    QCOMPARE(tab->driveCombo->count(), 0);
    // Runs the event loop for a while, so a list or a load that did not wait for the gate would
    // show up below.
    QTest::qWait(50);
    QCOMPARE(tab->driveListings(), 0);
    {
      std::lock_guard lock(loadedMutex);
      QVERIFY(loaded.empty());
    }

    listing->gate->open();
    QVERIFY(QTest::qWaitFor([&] { return tab->driveListings() == 1; }, 20000));
    QCOMPARE(comboItems(tab->driveCombo), (QStringList{"C:\\", "D:\\"}));
    QCOMPARE(tab->driveCombo->currentText(), "C:\\");
    QCOMPARE(listing->calls(), 1);
    QVERIFY(listing->threads[0] != QThread::currentThread());
    // A load of a second drive would have ended by now and would appear as another entry in
    // `loaded`.
    QVERIFY(guitest::waitForBackgroundTasks());
    std::lock_guard lock(loadedMutex);
    QCOMPARE(loaded, std::vector<std::string>{"C:\\"});
  }

  void changesKeepTheSelectionAndTheTree_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("a drive added") << QStringList{"C:\\", "D:\\"} << QStringList{"C:\\", "D:\\", "E:\\"}
                                   << QStringList{"C:\\", "D:\\", "E:\\"};
    QTest::newRow("another drive removed")
        << QStringList{"C:\\", "D:\\", "E:\\"} << QStringList{"D:\\", "E:\\"} << QStringList{"D:\\", "E:\\"};
    QTest::newRow("the selected drive removed")
        << QStringList{"C:\\", "D:\\", "E:\\"} << QStringList{"C:\\", "E:\\"} << QStringList{"C:\\", "E:\\", "D:\\"};
    QTest::newRow("nothing changed") << QStringList{"C:\\", "D:\\"} << QStringList{"C:\\", "D:\\"}
                                     << QStringList{"C:\\", "D:\\"};
  }

  void changesKeepTheSelectionAndTheTree() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, listed);
    guitest::FakeWorld world;
    for (const QString& drive : before) world.drives.push_back(drive.toStdString());
    auto tab = guitest::newTab(world.services());
    tab->driveCombo->setCurrentIndex(1);
    QCOMPARE(tab->driveCombo->currentText(), "D:\\");
    tab->showResult(guitest::makeDirTree({"D:\\", 100, {{"D:\\a", 60, {}}, {"D:\\b", 40, {}}}}));
    // Addresses are kept, not contents: the same pointers afterwards show that neither the tree
    // nor its row was built anew.
    const diskanalyzer::DirInfo* shown = tab->rootData.get();
    const QTreeWidgetItem* topRow = tab->treeWidget->topLevelItem(0);

    // The vector has no lock. It can be changed here because newTab has waited for the first
    // listing and the next one starts at drivesChanged().
    world.drives.clear();
    for (const QString& drive : after) world.drives.push_back(drive.toStdString());
    QVERIFY(world.drivesChanged);
    world.drivesChanged();
    QVERIFY(QTest::qWaitFor([&] { return tab->driveListings() == 2; }, 20000));

    QCOMPARE(comboItems(tab->driveCombo), listed);
    QCOMPARE(tab->driveCombo->currentText(), "D:\\");
    QCOMPARE(tab->rootData.get(), shown);
    QCOMPARE(tab->treeWidget->topLevelItem(0), topRow);
    QCOMPARE(tab->currentPath->text(), "D:\\");
  }

  // Changes while a listing runs are listed once more after it, not once
  // each: a drive arriving is announced to every window.
  void changesDuringAListingAreListedOnceAfterIt() {
    guitest::FakeWorld world;
    auto listing = std::make_shared<HeldListing>();
    listing->drives = {"C:\\"};
    auto services = world.services();
    services.listDrives = [listing] { return (*listing)(); };
    auto tab = guitest::newTab(std::move(services));
    QCOMPARE(tab->driveListings(), 1);

    auto gate = std::make_shared<guitest::Gate>();
    {
      std::lock_guard lock(listing->mutex);
      listing->gate = gate;
    }
    world.drivesChanged();
    // Once the second call is recorded it is held at the gate, so the two announcements below are
    // sure to arrive during a running listing.
    QVERIFY(QTest::qWaitFor([&] { return listing->calls() == 2; }, 20000));
    {
      std::lock_guard lock(listing->mutex);
      listing->drives = {"C:\\", "E:\\", "F:\\"};
    }
    world.drivesChanged();
    world.drivesChanged();
    gate->open();
    // One listing at the start, one held and one for both announcements make three; one per
    // announcement would make four.
    QVERIFY(QTest::qWaitFor([&] { return tab->driveListings() == 3; }, 20000));
    // Lets a surplus listing end, so that calls() would count it.
    QVERIFY(guitest::waitForBackgroundTasks());
    QCOMPARE(listing->calls(), 3);
    QCOMPARE(comboItems(tab->driveCombo), (QStringList{"C:\\", "E:\\", "F:\\"}));
  }

 private:
  std::unique_ptr<guitest::PrivateHome> home_;
};

TARNWICK_GUI_TEST_CLASS(DiskAnalyzerDrivesTest)
#include "DiskAnalyzerDrivesTest.moc"
