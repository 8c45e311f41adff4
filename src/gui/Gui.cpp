#include "gui/Gui.h"

#include <QApplication>
#include <QPixmap>

#include "gui/MainWindow.h"
#include "gui/WindowLayout.h"

namespace gui {

QIcon appIcon;

void loadIcon() {
  QPixmap pixmap;
  pixmap.load(":/icon.png");
  appIcon = QIcon(pixmap);
  QApplication::setWindowIcon(appIcon);
}

void Run(int& argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Tarnwick");
  QApplication::setOrganizationName("Tarnwick");
  loadIcon();
  MainWindow* window = NewMainWindow();
  rememberLayout(*window, openUserSettings);
  window->show();
  QApplication::exec();
}

}  // namespace gui
