#pragma once

#include <QIcon>

namespace gui {

// The application icon: empty until loadIcon has run, then never changed.
extern QIcon appIcon;

// Loads ":/icon.png" into appIcon and makes it every window's icon. A missing
// resource leaves appIcon empty and is not reported. Needs the application.
void loadIcon();

}  // namespace gui
