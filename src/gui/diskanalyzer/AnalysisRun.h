#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "diskanalyzer/AnalysisControl.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"
#include "gui/diskanalyzer/ChangeColumn.h"
#include "gui/diskanalyzer/DiskAnalyzerServices.h"
#include "platform/Result.h"

namespace gui {

// How deep below the analysed root the tree goes.
inline constexpr int kAnalysisDepth = 255;

// The status while a close of the window waits for a save to finish.
inline constexpr const char* kSavingBeforeClosing = "Saving the analysis; the window closes once it is saved";

// What a run hands to the page once the analysis has ended.
struct RunOutcome {
  // The tree, prepared for showing; a Cancelled error when the run was stopped.
  platform::Result<std::shared_ptr<const diskanalyzer::DirInfo>> tree;
  std::shared_ptr<const diskanalyzer::FileStatistics> statistics;
  diskanalyzer::AnalysisSource source = diskanalyzer::AnalysisSource::Walk;
};

// What the page does for a run, each called on the GUI thread.
struct AnalysisRunListener {
  // A run of `root` has begun, and its tasks begin once this returns: no
  // status of the run comes before the page has shown it starting.
  std::function<void(const std::string& root)> started;
  // A status line of the run: the path it has reached, a failed save, a close waiting.
  std::function<void(const std::string& status)> showStatus;
  // The run's figures so far, as it starts and every 250 ms until it ends.
  std::function<void(const std::string& figures)> showFigures;
  // The analysis has ended and nothing runs any more; returns the status shown
  // for it, which a failed save then goes on from. A tree is saved after this.
  std::function<std::string(RunOutcome outcome)> finished;
  // A saved run's tree against the analysis its save replaced.
  std::function<void(std::shared_ptr<const ComparedAnalysis> compared)> showComparison;
};

// The analyses of the Disk Analyzer page, one at a time, and the saves of what
// they found. A run measures on one background task while a second relays
// the path it has reached to the status line, at most one per 1.2 s; the
// result goes to the page, and is then saved as the drive's new analysis. A
// close of the page's window waits for the saves in progress: cut off, a save
// could leave the tree of one analysis beside the statistics of another. GUI
// thread only.
class AnalysisRun : public QObject {
 public:
  // `page` is where the window to hold open is found.
  AnalysisRun(QWidget* page, const DiskAnalyzerServices& services, AnalysisRunListener listener);
  // A run still going is asked to stop: nobody will see its result.
  ~AnalysisRun() override;

  // Starts analysing `root`; false, with nothing started, while a run goes.
  bool start(const std::string& root);
  // Asks the run in progress to stop; its result is neither shown nor saved.
  // False when none goes.
  bool stop();
  bool running() const { return watch_ != nullptr; }
  // Since the latest run began.
  std::chrono::milliseconds elapsed() const;
  // Saves the shown tree changed in place (after a removal) over the analysis
  // it came from, which stays the previous one. `completion` is the status a
  // failed save goes on from.
  void saveChanged(std::shared_ptr<const diskanalyzer::DirInfo> root,
                   std::shared_ptr<const diskanalyzer::FileStatistics> statistics, const std::string& completion);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the GUI shares with the analysis task of one run.
  struct RunWatch {
    std::atomic<bool> stop{false};
    diskanalyzer::AnalysisCounters counters;
  };

  void showFigures();
  std::string finish(RunOutcome outcome);
  void onSaveStarted();
  // Reports a failed save unless a later run has begun, and closes the window
  // if a close waited for the saves.
  void onSaveFinished(int run, const std::string& completion, const platform::MaybeError& error);

  QWidget* page_;
  AnalyzeFunction analyze_;
  AnalysisSaver save_;
  PreviousLoader loadPrevious_;
  std::function<std::chrono::steady_clock::time_point()> now_;
  AnalysisRunListener listener_;
  std::shared_ptr<RunWatch> watch_;  // of the run in progress
  std::chrono::steady_clock::time_point start_;
  int runsStarted_ = 0;
  int savesInProgress_ = 0;
  bool closeWhenSaved_ = false;
  QTimer figuresTimer_;
};

}  // namespace gui
