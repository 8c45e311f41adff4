#include "gui/MainWindow.h"

#include <QVBoxLayout>
#include <QWidget>

#include "gui/AdvancedTab.h"
#include "gui/DiskAnalyzerTab.h"

namespace gui {

MainWindow* NewMainWindow() {
  auto* window = new MainWindow();
  window->setWindowTitle("Tarnwick");
  window->setMinimumSize(800, 600);

  auto* central = new QWidget();
  auto* layout = new QVBoxLayout();
  central->setLayout(layout);

  window->tabWidget = new QTabWidget();
  QWidget* advancedPage = NewAdvancedTab(window->tabWidget);
  QWidget* diskAnalyzerPage = NewDiskAnalyzerTab(window->tabWidget);
  window->tabWidget->addTab(advancedPage, "Advanced");
  window->tabWidget->addTab(diskAnalyzerPage, "Disk Analyzer");

  layout->addWidget(window->tabWidget);
  window->setCentralWidget(central);
  return window;
}

}  // namespace gui
