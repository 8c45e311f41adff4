// Background tasks of the windowed program: steps posted to the GUI thread,
// and what happens to tasks still posting when the application quits.

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "TestClasses.h"
#include "gui/diskanalyzer/BackgroundTask.h"

class BackgroundTaskTest : public QObject {
  Q_OBJECT

 private slots:
  void postRunsTheStepOnTheGuiThreadAndWaitsForIt() {
    QThread* stepThread = nullptr;
    int written = 0;
    std::atomic<int> seenAfterPost{-1};
    gui::startBackgroundTask([&] {
      gui::postToGui([&] {
        stepThread = QThread::currentThread();
        written = 42;
      });
      seenAfterPost = written;  // the step has run by now
    });
    QTRY_COMPARE(seenAfterPost.load(), 42);
    QCOMPARE(stepThread, QCoreApplication::instance()->thread());
    QTRY_COMPARE(gui::runningBackgroundTasks(), 0);
  }

  // Last: the application has quit for good afterwards.
  void quittingRunsNoFurtherStepAndLeavesNoPostBehind() {
    std::atomic<int> stepsRun{0};
    gui::startBackgroundTask([&] {
      for (;;) gui::postToGui([&] { ++stepsRun; });
    });
    QTRY_VERIFY(stepsRun.load() > 10);

    // The event loop ends while the task keeps posting; it must not wait for it.
    QTimer::singleShot(20, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const int atQuit = stepsRun.load();

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    QCoreApplication::processEvents();
    QCOMPARE(stepsRun.load(), atQuit);
    QCOMPARE(gui::runningBackgroundTasks(), 1);  // stopped for good, never finished
  }
};

TARNWICK_GUI_TEST_CLASS(BackgroundTaskTest)
#include "BackgroundTaskTest.moc"
