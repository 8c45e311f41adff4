// The system's word that drives came or went. Windows: WM_DEVICECHANGE for a
// volume, posted to the GUI thread as the system's broadcast would reach a
// window. Linux: a file system mounted and unmounted, in a mount namespace of
// the test's own (skipped without the right to make one).

#include <QTest>
#include <memory>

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
  void volumeArrivalAndRemovalAreChanges() {
    int changes = 0;
    auto watch = gui::WatchSystemDrives([&changes] { ++changes; });
    static DEV_BROADCAST_VOLUME volume{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 1u << 5, 0};
    static DEV_BROADCAST_HDR port{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_PORT, 0};
    const auto post = [](WPARAM event, const void* data) {
      QVERIFY(::PostThreadMessageW(::GetCurrentThreadId(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(data)));
    };
    // Neither a port nor a question about a volume changes the list.
    post(DBT_DEVICEARRIVAL, &port);
    post(DBT_DEVICEQUERYREMOVE, &volume);
    post(DBT_DEVICEARRIVAL, &volume);
    QVERIFY(QTest::qWaitFor([&changes] { return changes == 1; }, 10000));
    post(DBT_DEVICEREMOVECOMPLETE, &volume);
    QVERIFY(QTest::qWaitFor([&changes] { return changes == 2; }, 10000));

    watch.reset();
    post(DBT_DEVICEARRIVAL, &volume);
    QTest::qWait(100);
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

QTEST_MAIN(DriveWatchTest)
#include "DriveWatchTest.moc"
