// The system's word that drives came or went. Windows: WM_DEVICECHANGE for a
// volume, handed to the native event filters as the platform plugin hands
// them the broadcast a window gets. Linux: a file system mounted and
// unmounted, in a mount namespace of the test's own (skipped without the
// right to make one).

#include <QAbstractEventDispatcher>
#include <QTest>
#include <memory>

#include "TestClasses.h"
#include "TempDir.h"
#include "gui/diskanalyzer/DriveWatch.h"

#ifdef _WIN32
#include <windows.h>

#include <dbt.h>
#else
#include <sched.h>
#include <sys/mount.h>
#endif

class DriveWatchTest : public QObject {
  Q_OBJECT

 private slots:
#ifdef _WIN32
  // What the platform plugin hands the filters for a message to a window.
  void volumeArrivalAndRemovalAreChanges() {
    int changes = 0;
    auto watch = gui::WatchSystemDrives([&changes] { ++changes; });
    DEV_BROADCAST_VOLUME volume{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 1u << 5, 0};
    DEV_BROADCAST_HDR port{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_PORT, 0};
    const auto deliver = [](WPARAM event, const void* data, const char* eventType = "windows_generic_MSG") {
      MSG message{nullptr, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(data), 0, { 0, 0 }};
      qintptr result = 0;
      const bool taken =
          QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArray(eventType), &message, &result);
      QVERIFY(!taken);  // every window still gets it
    };

    // Neither a port, nor a question about a volume, nor another kind of
    // native event changes the list.
    deliver(DBT_DEVICEARRIVAL, &port);
    deliver(DBT_DEVICEQUERYREMOVE, &volume);
    deliver(DBT_DEVICEARRIVAL, &volume, "windows_dispatcher_MSG");
    QCOMPARE(changes, 0);
    deliver(DBT_DEVICEARRIVAL, &volume);
    QCOMPARE(changes, 1);
    deliver(DBT_DEVICEREMOVECOMPLETE, &volume);
    QCOMPARE(changes, 2);

    watch.reset();
    deliver(DBT_DEVICEARRIVAL, &volume);
    QCOMPARE(changes, 2);
  }
#else
  void mountAndUnmountAreChanges() {
    if (::unshare(CLONE_NEWNS) != 0) QSKIP("no mount namespace of the test's own");
    // Mounts made here must not reach the system's namespace.
    QVERIFY(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
    testsupport::TempDir dir;
    int changes = 0;
    auto watch = gui::WatchSystemDrives([&changes] { ++changes; });
    QTest::qWait(50);
    QCOMPARE(changes, 0);

    if (::mount("tarnwick-test", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0) QSKIP("no right to mount");
    QVERIFY(QTest::qWaitFor([&changes] { return changes >= 1; }, 10000));
    const int afterMount = changes;
    QTest::qWait(50);
    QCOMPARE(changes, afterMount);  // read once, the table is quiet again
    QVERIFY(::umount(dir.path().c_str()) == 0);
    QVERIFY(QTest::qWaitFor([&] { return changes > afterMount; }, 10000));
  }
#endif
};

TARNWICK_GUI_TEST_CLASS(DriveWatchTest)
#include "DriveWatchTest.moc"
