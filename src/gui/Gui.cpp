/*
 * Brings the program up in the order its parts need, from the application object to the event
 * loop.
 */
#include "gui/Gui.h"

#include <QApplication>

#include "gui/AppIcon.h"
#include "gui/MainWindow.h"
#include "gui/WindowLayout.h"

namespace gui {

void Run(int& argc, char** argv) {
  QApplication application(argc, argv);
  // QSettings built without arguments uses both names, so they are set before rememberLayout opens
  // the settings.
  QApplication::setApplicationName("Tarnwick");
  QApplication::setOrganizationName("Tarnwick");
  loadIcon();
  MainWindow* window = NewMainWindow();
  rememberLayout(*window, openUserSettings);
  window->show();
  QApplication::exec();
}

}  // namespace gui
