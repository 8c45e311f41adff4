#pragma once

#include <QMainWindow>
#include <QTabWidget>

namespace gui {

// The top-level window: one tab widget holding the four pages.
class MainWindow : public QMainWindow {
 public:
  QTabWidget* tabWidget = nullptr;
};

// Builds the window with all four pages; not yet shown.
MainWindow* NewMainWindow();

}  // namespace gui
