#include "gui/diskanalyzer/BackgroundTask.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <thread>

namespace gui {
namespace {

// Trivially destructible, so they stay usable by tasks while the process ends.
std::atomic<bool> quitting{false};
std::atomic<int> postsInFlight{0};
std::atomic<int> runningTasks{0};

[[noreturn]] void stopForGood() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

// Runs on the GUI thread once the event loop has ended, before the
// application object goes. A post counted in postsInFlight either saw
// `quitting` false and is on its way, so it is delivered here (as a no-op),
// or it sees `quitting` true and never posts.
void closePosting() {
  quitting.store(true);
  while (postsInFlight.load() > 0) {
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    std::this_thread::yield();
  }
}

}  // namespace

void startBackgroundTask(std::function<void()> work) {
  static bool closesOnQuit = false;  // read and written on the GUI thread only
  if (!closesOnQuit) {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, closePosting);
    closesOnQuit = true;
  }
  runningTasks.fetch_add(1);
  std::thread([work = std::move(work)] {
    work();
    runningTasks.fetch_sub(1);
  }).detach();
}

void postToGui(const std::function<void()>& step) {
  postsInFlight.fetch_add(1);
  if (quitting.load()) {
    postsInFlight.fetch_sub(1);
    stopForGood();
  }
  QMetaObject::invokeMethod(
      qApp,
      [&step] {
        if (!quitting.load()) step();
      },
      Qt::BlockingQueuedConnection);
  postsInFlight.fetch_sub(1);
  stopIfQuitting();
}

void stopIfQuitting() {
  if (quitting.load()) stopForGood();
}

int runningBackgroundTasks() { return runningTasks.load(); }

}  // namespace gui
