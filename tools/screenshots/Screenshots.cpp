// Renders every tab of the main window to a PNG, for the documentation:
//   tarnwick_screenshots <output directory>
// Run with QT_QPA_PLATFORM=offscreen (tools/screenshots.sh does). The Simple
// tab is shown after a scan of a small made-up tree, the Disk Analyzer after
// an analysis of another one (its treemap with the largest files), once more
// with a file type marked in the treemap, once with its context menu open,
// and once in a page of its own during a run.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/SpaceSummary.h"
#include "gui/diskanalyzer/BackgroundTask.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"
#include "gui/diskanalyzer/FileActions.h"
#include "gui/AppIcon.h"
#include "gui/MainWindow.h"
#include "gui/cleaner/SimpleTab.h"
#include "platform/Drives.h"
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

// A user's folders for the Disk Analyzer, of sparse files.
void makeAnalyzerDemo(const QDir& root) {
  const std::pair<const char*, std::uintmax_t> files[] = {
      {"Videos/holiday-2025.mp4", 4'700'000'000},
      {"Videos/clips/birthday.mov", 1'900'000'000},
      {"Pictures/2025/summer.raw", 2'300'000'000},
      {"Pictures/2024/winter.raw", 1'100'000'000},
      {"Documents/thesis.pdf", 48'000'000},
      {"Documents/letters/tax-2025.pdf", 3'000'000},
      {"Projects/tarnwick/build/tarnwick.o", 820'000'000},
      {"Projects/tarnwick/src/main.cpp", 12'000},
      {"Downloads/debian-12.iso", 3'900'000'000},
      {"Music/album/track01.flac", 310'000'000},
  };
  for (const auto& [name, size] : files) {
    const QString path = root.filePath(name);
    root.mkpath(QFileInfo(path).path());
    std::ofstream(path.toStdString(), std::ios::binary).close();
    std::filesystem::resize_file(path.toStdString(), size);
  }
}

// The window with its open menu drawn where it stands.
QImage grabWithMenu(QWidget* window, QMenu* menu) {
  QImage image = window->grab().toImage();
  QPainter painter(&image);
  painter.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
  return image;
}

// The Disk Analyzer on a page of its own, during a run over `folder`
// after an earlier one: the figures show, the earlier tree stays.
bool saveRunningAnalyzer(const std::string& folder, const QString& file) {
  std::atomic<bool> release{false};
  std::atomic<bool> counted{false};
  std::atomic<int> runs{0};
  gui::DiskAnalyzerServices services = gui::DiskAnalyzerServices::Real();
  services.listDrives = [&] { return std::vector<std::string>{folder}; };
  services.launch = [](const platform::Command&) { return true; };
  services.analyze = [&](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress,
                         const diskanalyzer::AnalysisControl& control, diskanalyzer::FileStatistics* statistics) {
    if (++runs > 1) {
      control.counters->directories = 12'345;
      control.counters->files = 234'567;
      control.counters->bytes = 19'756'849'561;
      counted = true;
      progress(QDir(QString::fromStdString(root)).filePath("Pictures/2025").toStdString(), 0);
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return diskanalyzer::AnalyzeDisk(root, depth, progress, control, statistics);
  };
  const auto start = std::chrono::steady_clock::now();
  services.now = [&] { return start + std::chrono::seconds(counted ? 7 : 0); };
  auto* tab = static_cast<gui::DiskAnalyzerTab*>(gui::NewDiskAnalyzerTab(nullptr, services));
  tab->resize(900, 600);
  tab->show();
  tab->analyzeBtn->click();
  bool saved = QTest::qWaitFor([&] { return tab->statusLabel->text().startsWith("Analysis complete"); }, 20000);
  tab->analyzeBtn->click();
  saved = saved && QTest::qWaitFor(
                       [&] {
                         return tab->statusLabel->text().startsWith("Scanning") &&
                                tab->figuresLabel->text().startsWith("12,345");
                       },
                       20000);
  saved = saved && tab->grab().save(file);
  release = true;
  saved = QTest::qWaitFor([] { return gui::runningBackgroundTasks() == 0; }, 20000) && saved;
  delete tab;
  return saved;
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
  QTemporaryDir analyzed;
  makeAnalyzerDemo(QDir(analyzed.path()));
  const std::string analyzedPath = QDir::toNativeSeparators(analyzed.path()).toStdString();
  QDir::setCurrent(demo.path());
  // The Disk Analyzer page looks for its cache in the home directory: not the user's.
  const std::string home = QDir::toNativeSeparators(demo.path()).toStdString();
  platform::SetEnvironment("USERPROFILE", home);
  platform::SetEnvironment("HOME", home);

  gui::MainWindow* window = gui::NewMainWindow();
  window->resize(1000, 760);
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return 1;
  static_cast<gui::SimpleTab*>(window->tabWidget->widget(0))->scanButton->click();
  auto* analyzer = static_cast<gui::DiskAnalyzerTab*>(window->tabWidget->widget(2));
  analyzer->driveCombo->addItem(QString::fromStdString(analyzedPath));
  analyzer->driveCombo->setCurrentIndex(analyzer->driveCombo->count() - 1);
  analyzer->analyzeBtn->click();
  if (!QTest::qWaitFor([&] { return analyzer->statusLabel->text().startsWith("Analysis complete"); }, 20000)) {
    std::fprintf(stderr, "the analysis of %s did not complete\n", analyzedPath.c_str());
    return 1;
  }
  for (QTreeWidgetItem* row : analyzer->treeWidget->findItems("Videos", Qt::MatchRecursive)) row->setExpanded(true);
  for (QTreeWidgetItem* row : analyzer->treeWidget->findItems("Pictures", Qt::MatchRecursive)) row->setExpanded(true);
  // The line a drive root gets under the status, with the demo's figures and
  // its volume's use: the demo is a folder, which gets none.
  if (const auto space = platform::GetDriveSpace(analyzedPath)) {
    analyzer->spaceLabel->setText(
        QString::fromStdString(diskanalyzer::SpaceSummaryText(analyzer->rootData->OnDisk, space.value().used)));
    analyzer->spaceLabel->show();
  }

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
  window->tabWidget->setCurrentIndex(2);
  const std::pair<QWidget*, const char*> lowerViews[] = {{analyzer->largestFilesView, "disk-analyzer-largest-files"},
                                                         {analyzer->fileTypesView, "disk-analyzer-file-types"}};
  for (const auto& [view, name] : lowerViews) {
    analyzer->lowerTabs->setCurrentWidget(view);
    QTest::qWait(100);
    const QString file = output.filePath(QString("%1.png").arg(name));
    if (!window->grab().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      ++failures;
    }
  }
  analyzer->lowerTabs->setCurrentWidget(analyzer->treemap);
  analyzer->highlightType("raw");
  QTest::qWait(100);
  const QString markedFile = output.filePath("disk-analyzer-type-marked.png");
  if (!window->grab().save(markedFile)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(markedFile));
    ++failures;
  }
  analyzer->treemap->setMarkedType(std::nullopt);
  const QList<QTreeWidgetItem*> pictures = analyzer->treeWidget->findItems("Pictures", Qt::MatchRecursive);
  if (!pictures.isEmpty()) {
    analyzer->treeWidget->setCurrentItem(pictures.front());
    analyzer->showTreeContextMenu(analyzer->treeWidget->visualItemRect(pictures.front()).center());
  }
  QTest::qWait(100);
  QMenu* menu = analyzer->treeWidget->findChild<QMenu*>();
  const QString menuFile = output.filePath("disk-analyzer-menu.png");
  if (menu == nullptr || !grabWithMenu(window, menu).save(menuFile)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(menuFile));
    ++failures;
  }
  if (menu != nullptr) menu->hide();
  delete window;

  const QString runningFile = output.filePath("disk-analyzer-running.png");
  if (!saveRunningAnalyzer(analyzedPath, runningFile)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(runningFile));
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
