// Loaded into the real windowed program (LD_PRELOAD) by the close-during-run
// test: once the window is up it starts an analysis of the first drive on the
// Disk Analyzer page, waits TARNWICK_CLOSE_AFTER_MS milliseconds and closes
// the main window, the way the user does. It reports on standard error what
// it saw at that moment; the test reads that and the exit status.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

QMainWindow* mainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<QMainWindow*>(widget)) return window;
  }
  return nullptr;
}

template <typename Widget>
Widget* withText(QWidget* parent, const QString& text) {
  for (Widget* widget : parent->findChildren<Widget*>()) {
    if (widget->text() == text) return widget;
  }
  return nullptr;
}

void report(const char* what) {
  std::fprintf(stderr, "close-driver: %s\n", what);
  std::fflush(stderr);
}

void startThenClose() {
  QMainWindow* window = mainWindow();
  if (window == nullptr) return report("no main window");
  auto* tabs = window->findChild<QTabWidget*>();
  for (int i = 0; tabs != nullptr && i < tabs->count(); ++i) {
    if (tabs->tabText(i) == "Disk Analyzer") tabs->setCurrentIndex(i);
  }
  QPushButton* analyze = withText<QPushButton>(window, "Analyze");
  auto* drives = window->findChild<QComboBox*>();
  if (analyze == nullptr || drives == nullptr) return report("no Disk Analyzer page or drive");
  // The page lists the drives on a task once it is up.
  static int waits = 0;
  if (drives->count() == 0) {
    if (++waits > 400) return report("no Disk Analyzer page or drive");
    QTimer::singleShot(50, startThenClose);
    return;
  }
  analyze->click();

  const char* delay = std::getenv("TARNWICK_CLOSE_AFTER_MS");
  QTimer::singleShot(delay != nullptr ? std::atoi(delay) : 200, window, [window, analyze] {
    report(analyze->isEnabled() ? "closing, no run going" : "closing during a run");
    window->close();
  });
}

void installDriver() { QTimer::singleShot(0, startThenClose); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)
