#pragma once

#include <QSettings>
#include <functional>
#include <memory>

#include "gui/MainWindow.h"

namespace gui {

// Opens the settings that the layout is kept in; tests open a file of their own.
using SettingsOpener = std::function<std::unique_ptr<QSettings>()>;

// The user's settings in the system's usual place for them (the registry on
// Windows, ~/.config on Linux), under the application's organisation and name.
std::unique_ptr<QSettings> openUserSettings();

// Window size and position, the current tab, the Disk Analyzer tree's
// column widths and the height it shares with the pane below it. Restoring skips whatever the settings do not hold.
void restoreLayout(MainWindow& window, QSettings& settings);
void saveLayout(const MainWindow& window, QSettings& settings);

// Restores the layout now and saves it each time the window closes. Call it
// before the window is first shown.
void rememberLayout(MainWindow& window, SettingsOpener openSettings);

}  // namespace gui
