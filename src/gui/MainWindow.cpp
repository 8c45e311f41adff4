/*
 * Assembles the main window from its four pages, each built by its own function, and leaves
 * showing it to the caller.
 */
#include "gui/MainWindow.h"

#include <QVBoxLayout>
#include <QWidget>

#include "gui/about/AboutTab.h"
#include "gui/cleaner/AdvancedTab.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"
#include "gui/cleaner/SimpleTab.h"

namespace gui {

MainWindow* NewMainWindow() {
  auto* window = new MainWindow();
  window->setWindowTitle("Tarnwick");
  window->setMinimumSize(800, 600);

  // The widgets start without a parent; the layout, addTab and setCentralWidget hand them over, so
  // the window ends up owning them.
  auto* central = new QWidget();
  auto* layout = new QVBoxLayout();
  central->setLayout(layout);

  window->tabWidget = new QTabWidget();
  QWidget* simplePage = NewSimpleTab(window->tabWidget);
  QWidget* advancedPage = NewAdvancedTab(window->tabWidget);
  QWidget* diskAnalyzerPage = NewDiskAnalyzerTab(window->tabWidget);
  QWidget* aboutPage = NewAboutTab(window->tabWidget);
  // The saved layout stores the current tab by index, so a new order here changes which page a
  // stored number opens.
  window->tabWidget->addTab(simplePage, "Simple");
  window->tabWidget->addTab(advancedPage, "Advanced");
  window->tabWidget->addTab(diskAnalyzerPage, "Disk Analyzer");
  window->tabWidget->addTab(aboutPage, "About");

  layout->addWidget(window->tabWidget);
  window->setCentralWidget(central);
  return window;
}

}  // namespace gui
