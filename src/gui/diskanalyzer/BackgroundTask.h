#pragma once

#include <functional>

namespace gui {

// Background tasks of the windowed program. A task never touches a widget: it
// hands each change to the GUI thread with postToGui. The GUI thread never
// waits for a task, and nothing waits for one at exit.
//
// Exit: a task blocked in postToGui when the event loop has ended would wait
// for ever, and one that posts while the application object is being
// destroyed would crash. So when the application is about to quit, posting is
// closed: posts already on their way are run as no-ops, and every task that
// posts afterwards, or wants to save, stops for good instead. The tasks hold
// no joinable handles, so the process then ends as if they did not exist.

// Starts `work` on a new detached thread. GUI thread only.
void startBackgroundTask(std::function<void()> work);

// Runs `step` on the GUI thread, as a queued call on the application object,
// and returns once it has run. From background tasks only. Once the
// application is quitting it never returns.
void postToGui(const std::function<void()>& step);

// Stops the calling task for good once the application is quitting; returns
// at once otherwise. For work that must not begin during the exit.
void stopIfQuitting();

// Tasks started and not yet finished.
int runningBackgroundTasks();

}  // namespace gui
