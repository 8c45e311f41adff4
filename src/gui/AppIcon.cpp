/*
 * Holds the one shared icon and fills it from the embedded resource.
 */
#include "gui/AppIcon.h"

#include <QApplication>
#include <QPixmap>

namespace gui {

QIcon appIcon;

void loadIcon() {
  QPixmap pixmap;
  pixmap.load(":/icon.png");
  appIcon = QIcon(pixmap);
  QApplication::setWindowIcon(appIcon);
}

}  // namespace gui
