#include "gui/DiskAnalyzerTab.h"

namespace gui {

QWidget* NewDiskAnalyzerTab(QTabWidget* /*tabWidget*/) {
  return new QWidget();
}

}  // namespace gui
