#pragma once

namespace gui {

// Creates the application from the given arguments (program name first),
// shows the main window and returns when its event loop has ended. Qt keeps
// references to argc and argv, so both must outlive the call.
void Run(int& argc, char** argv);

}  // namespace gui
