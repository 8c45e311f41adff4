#pragma once

#include <QApplication>
#include <QTest>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Gate.h"
#include "diskanalyzer/DirInfo.h"
#include "gui/diskanalyzer/BackgroundTask.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"

namespace guitest {

// A directory tree written down as nested braces:
//   {"C:\\", 100, {{"C:\\a", 60, {}}, {"C:\\b", 40, {}}}}
struct DirSpec {
  std::string path;
  std::int64_t size = 0;
  std::vector<DirSpec> children;
};

inline std::unique_ptr<diskanalyzer::DirInfo> makeDirTree(const DirSpec& spec) {
  auto build = [](auto& self, const DirSpec& node,
                  diskanalyzer::DirInfo* parent) -> std::unique_ptr<diskanalyzer::DirInfo> {
    auto dir = std::make_unique<diskanalyzer::DirInfo>();
    dir->Path = node.path;
    dir->Size = node.size;
    dir->Parent = parent;
    for (const DirSpec& child : node.children) dir->Children.push_back(self(self, child, dir.get()));
    return dir;
  };
  return build(build, spec, nullptr);
}

// Services that touch nothing outside the test: the given drives, which the
// test says have changed by calling drivesChanged, an analysis
// that must not be called unless the test sets one, no cached analysis unless
// the test sets a loader, the real saving (into the test's home directory), a launcher that only records what it was
// asked to start, no recycle bin unless the test sets one, a folder dialog that answers `chosenFolder`, and a clock
// that stands still unless the test moves it, no drive space unless the test sets it, the real previous analysis
// (saved into the test's home directory too), file dialogs that answer `exportFile` and `importFile`, the real
// writing and reading of exports, and the real finding again and removing of Delete (in the test's folders).
struct FakeWorld {
  using PlainAnalysis = std::function<platform::Result<std::unique_ptr<diskanalyzer::DirInfo>>(
      const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress)>;
  std::vector<std::string> drives;      // read on the listing's task
  std::function<void()> drivesChanged;  // set while a page watches
  PlainAnalysis analyze;
  // In place of `analyze`, for an analysis that sees the stop flag, the counters or the statistics.
  gui::AnalyzeFunction controlledAnalyze;
  gui::AnalysisLoader loadAnalysis;
  std::vector<platform::Command> launches;
  bool fileManagerStarts = true;
  gui::TrashFunction trash;
  std::atomic<int> analyses{0};
  std::string chosenFolder;
  int folderDialogs = 0;
  std::chrono::steady_clock::time_point clock;     // read on the GUI thread only
  std::optional<platform::DriveSpace> driveSpace;  // of every drive; none unless the test sets it
  std::string exportFile;                          // what the export dialog answers
  QStringList exportDialogs;                       // their titles
  std::string importFile;                          // what the dialog of "Open export…" answers
  int importDialogs = 0;

  // The real ways to the file system, but a recycle bin of the test's own.
  gui::RemovalServices removalServices() {
    gui::RemovalServices removal = gui::RemovalServices::Real();
    removal.trash = [this](const std::string& path) -> platform::MaybeError {
      if (!trash) return platform::Error("no Recycle Bin in this test");
      return trash(path);
    };
    return removal;
  }

  gui::DiskAnalyzerServices services() {
    return gui::DiskAnalyzerServices{
        [this] { return drives; },
        [this](std::function<void()> changed) -> std::unique_ptr<gui::DriveWatch> {
          drivesChanged = std::move(changed);
          return std::make_unique<gui::DriveWatch>();
        },
        [this](const std::string& root, int depth, const diskanalyzer::ProgressCallback& progress,
               const diskanalyzer::AnalysisControl& control,
               diskanalyzer::FileStatistics* statistics) -> platform::Result<std::unique_ptr<diskanalyzer::DirInfo>> {
          ++analyses;
          if (controlledAnalyze) return controlledAnalyze(root, depth, progress, control, statistics);
          if (!analyze) return platform::Error("no analysis in this test");
          return analyze(root, depth, progress);
        },
        // A copy: the loading task may outlive a test that has nothing to load.
        [load = loadAnalysis](const std::string& drive) -> platform::Result<diskanalyzer::SavedAnalysis> {
          if (!load) return platform::Error("no cache in this test", platform::ErrorKind::NotFound);
          return load(drive);
        },
        gui::DiskAnalyzerServices::Real().saveAnalysis,
        [this](const platform::Command& command) {
          launches.push_back(command);
          return fileManagerStarts;
        },
        [this](QWidget*) {
          ++folderDialogs;
          return chosenFolder;
        },
        [this] { return clock; },
        [this](const std::string&) -> platform::Result<platform::DriveSpace> {
          if (!driveSpace) return platform::Error("no drive space in this test");
          return *driveSpace;
        },
        gui::DiskAnalyzerServices::Real().loadPrevious,
        [this](QWidget*, const QString& title, const QString&) {
          exportDialogs.append(title);
          return exportFile;
        },
        [this](QWidget*) {
          ++importDialogs;
          return importFile;
        },
        gui::DiskAnalyzerServices::Real().writeTreeCsv,
        gui::DiskAnalyzerServices::Real().writeTableCsv,
        gui::DiskAnalyzerServices::Real().readExport,
        removalServices(),
    };
  }
};

// The real loading, for tests that save and load again.
inline gui::AnalysisLoader realLoader() { return gui::DiskAnalyzerServices::Real().loadAnalysis; }

// Background tasks outlive nothing they were given by a test.
inline bool waitForBackgroundTasks(int milliseconds = 20000) {
  return QTest::qWaitFor([] { return gui::runningBackgroundTasks() == 0; }, milliseconds);
}

// A page's tasks may still call the test's fakes after the page has gone (a
// run asked to stop, a save): they end before the page's owner lets go of
// what the test gave it.
struct TabDeleter {
  void operator()(gui::DiskAnalyzerTab* tab) const {
    delete tab;
    waitForBackgroundTasks();
  }
};
using TestTab = std::unique_ptr<gui::DiskAnalyzerTab, TabDeleter>;

// The page for a test, as soon as it has its first list of drives.
inline TestTab newTab(gui::DiskAnalyzerServices services) {
  TestTab tab(static_cast<gui::DiskAnalyzerTab*>(gui::NewDiskAnalyzerTab(nullptr, std::move(services))));
  if (!QTest::qWaitFor([&tab] { return tab->driveListings() > 0; }, 20000)) qFatal("the page listed no drives");
  return tab;
}

// Every row, depth first, in the order shown.
inline std::vector<QTreeWidgetItem*> allRows(QTreeWidget* tree) {
  std::vector<QTreeWidgetItem*> rows;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) rows.push_back(*it);
  return rows;
}

inline QStringList childTexts(const QTreeWidgetItem* row, int column) {
  QStringList texts;
  for (int i = 0; i < row->childCount(); ++i) texts.append(row->child(i)->text(column));
  return texts;
}

// Opens once, from any thread; a fake analysis waits on it.
using Gate = testsupport::Gate;

}  // namespace guitest
