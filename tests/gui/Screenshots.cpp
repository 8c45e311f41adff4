// Renders every tab of the main window to a PNG, for the documentation:
//   tarnwick_screenshots <output directory>
// Run with QT_QPA_PLATFORM=offscreen (tools/screenshots.sh does). The Simple
// tab is shown after a scan of a small made-up tree.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gui/Gui.h"
#include "gui/MainWindow.h"
#include "gui/SimpleTab.h"
#include "platform/Environment.h"

namespace {

void writeFile(const QString& path, std::size_t size) {
  std::ofstream(path.toStdString(), std::ios::binary) << std::string(size, 'x');
}

// A few junk files in two places, and the cleaner.ini naming them.
void makeDemoTree(const QDir& root) {
  root.mkpath("cache");
  root.mkpath("logs");
  writeFile(root.filePath("cache/thumbnail-0001.tmp"), 48'213);
  writeFile(root.filePath("cache/thumbnail-0002.tmp"), 51'877);
  writeFile(root.filePath("cache/session.tmp"), 1'536);
  writeFile(root.filePath("cache/keep.dat"), 10);
  writeFile(root.filePath("logs/backup-2026-11-17.log"), 2'310'455);
  writeFile(root.filePath("logs/backup-2026-11-18.log"), 1'022);
  std::ofstream(root.filePath("cleaner.ini").toStdString())
      << "[scan]\n"
      << QDir::toNativeSeparators(root.filePath("cache")).toStdString() << " = *.tmp\n"
      << QDir::toNativeSeparators(root.filePath("logs")).toStdString() << " = *.log\n"
      << QDir::toNativeSeparators(root.filePath("old")).toStdString() << " = *.bak\n";
}

}  // namespace

int main(int argc, char** argv) {
  Q_INIT_RESOURCE(resources);
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const QDir output(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());  // before the directory changes
  QApplication::setApplicationName("Tarnwick");
  QApplication::setOrganizationName("Tarnwick");
  gui::loadIcon();

  QTemporaryDir demo;
  makeDemoTree(QDir(demo.path()));
  QDir::setCurrent(demo.path());
  // The Disk Analyzer page looks for its cache in the home directory: not the user's.
  const std::string home = QDir::toNativeSeparators(demo.path()).toStdString();
  platform::SetEnvironment("USERPROFILE", home);
  platform::SetEnvironment("HOME", home);

  gui::MainWindow* window = gui::NewMainWindow();
  window->resize(900, 640);
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return 1;
  static_cast<gui::SimpleTab*>(window->tabWidget->widget(0))->scanButton->click();

  const char* names[] = {"simple", "advanced", "disk-analyzer", "about"};
  int failures = 0;
  for (int index = 0; index < window->tabWidget->count(); ++index) {
    window->tabWidget->setCurrentIndex(index);
    QTest::qWait(100);
    const QString file = output.filePath(QString("%1.png").arg(names[index]));
    if (!window->grab().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      ++failures;
    }
  }
  delete window;
  return failures == 0 ? 0 : 1;
}
