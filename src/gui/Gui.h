#pragma once

#include <QIcon>

namespace gui {

// The application icon: empty until loadIcon has run, then never changed.
extern QIcon appIcon;

// Loads ":/icon.png" into appIcon and makes it every window's icon. A missing
// resource leaves appIcon empty and is not reported. Needs the application.
void loadIcon();

// Creates the application from the given arguments (program name first),
// shows the main window and returns when its event loop has ended. Qt keeps
// references to argc and argv, so both must outlive the call.
void Run(int& argc, char** argv);

}  // namespace gui
