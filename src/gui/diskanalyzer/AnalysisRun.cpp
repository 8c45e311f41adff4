/*
 * Runs one disk analysis at a time in the background and reports to a listener. start launches two
 * tasks: one relays the paths offered through a RunChannel as status text; the other analyses,
 * hands the result to finish, saves it and compares it with the previous analysis. Both reach the
 * GUI through postToGui. A save outlasts its run, so saves are counted separately, and the
 * window's closing is held back until none is left.
 */
#include "gui/diskanalyzer/AnalysisRun.h"

#include <QEvent>
#include <utility>

#include "analysisthreads/ProgressRelay.h"
#include "analysisthreads/RunChannel.h"
#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/ShownTree.h"
#include "diskanalyzer/UnreadableDirectories.h"
#include "gui/diskanalyzer/BackgroundTask.h"

namespace gui {

using diskanalyzer::DirInfo;

namespace {

constexpr std::chrono::milliseconds kFiguresInterval{250};

}  // namespace

AnalysisRun::AnalysisRun(QWidget* page, const DiskAnalyzerServices& services, AnalysisRunListener listener)
    : page_(page),
      analyze_(services.analyze),
      save_(services.saveAnalysis),
      loadPrevious_(services.loadPrevious),
      now_(services.now),
      listener_(std::move(listener)) {
  figuresTimer_.setInterval(kFiguresInterval);
  connect(&figuresTimer_, &QTimer::timeout, this, [this] { showFigures(); });
}

AnalysisRun::~AnalysisRun() {
  // Only asks the worker to stop and does not wait for it; the worker shares ownership of the
  // watch, so the flag stays valid.
  if (watch_) watch_->stop = true;
}

bool AnalysisRun::start(const std::string& root) {
  if (running()) return false;
  // The number ties a later save error to its run: if run 1 fails to save once run 2 has started,
  // 1 no longer equals runsStarted_ and the status line is left alone.
  const int run = ++runsStarted_;
  auto watch = std::make_shared<RunWatch>();
  // Watch and start time are set before showFigures, which does nothing without a watch and
  // measures from start_.
  watch_ = watch;
  start_ = now_();
  showFigures();
  figuresTimer_.start();
  listener_.started(root);

  auto channel = std::make_shared<analysisthreads::RunChannel>();
  // The tasks may outlive this object. They test the pointer inside the posted functions, on the
  // GUI thread, where the object cannot vanish between the test and the use.
  QPointer<AnalysisRun> self(this);

  startBackgroundTask([channel, self] {
    analysisthreads::runProgressRelay(*channel, analysisthreads::steadyClock(), [&self](const std::string& path) {
      postToGui([&] {
        if (self) self->listener_.showStatus("Scanning: " + path);
      });
    });
  });

  // Callables are copied into the task, so the worker does not reach into this object for them.
  startBackgroundTask([channel, self, run, root, watch, analyze = analyze_, save = save_,
                       loadPrevious = loadPrevious_] {
    auto statistics = std::make_shared<diskanalyzer::FileStatistics>();
    diskanalyzer::UnreadableDirectories unreadable;
    // The control points into the shared watch: stop sets the flag from the GUI thread, and
    // showFigures reads the counters while the analysis runs.
    diskanalyzer::AnalysisControl control{&watch->stop, &watch->counters};
    control.unreadable = &unreadable;
    // Walk stands unless the analysis reports another source through the pointer.
    auto source = diskanalyzer::AnalysisSource::Walk;
    control.source = &source;
    auto result = analyze(
        root, kAnalysisDepth, [&channel](const std::string& path, std::int64_t /*size*/) { channel->offerPath(path); },
        control, statistics.get());
    // Taken once the analysis has returned, so the summary covers the whole run.
    statistics->Unreadable = unreadable.Summarize();
    // No "Scanning" text may come after the final status.
    channel->endAndWaitForRelay();

    using Tree = platform::Result<std::shared_ptr<const DirInfo>>;
    // A result that comes in after a stop request is stopped all the same: the user does not want it saved.
    Tree tree = watch->stop ? Tree(platform::Error("stopped", platform::ErrorKind::Cancelled))
                : result    ? Tree(diskanalyzer::PrepareForShowing(std::move(result.value())))
                            : Tree(result.error());
    // Filled by the posted function and used after it; the captures by reference require that
    // postToGui returns only when the function has run.
    std::string completion;
    postToGui([&] {
      if (self) completion = self->finish(RunOutcome{tree, statistics, source});
    });
    // A failed or stopped run saves nothing. finish counts a save under the same condition, so the
    // count stays balanced.
    if (!tree) return;

    // A window closed before the save begins keeps the files of the last one.
    stopIfQuitting();
    const platform::MaybeError saveError = save(root, tree.value().get(), *statistics, diskanalyzer::Generation::New);
    postToGui([&] {
      if (self) self->onSaveFinished(run, completion, saveError);
    });
    // The save kept the analysis it replaced: the change is since that one.
    const auto compared = CompareWithPrevious(loadPrevious, root, tree.value());
    postToGui([&] {
      if (self) self->listener_.showComparison(compared);
    });
  });
  return true;
}

bool AnalysisRun::stop() {
  // finish drops the watch, so false means that there is no run to stop.
  if (!watch_) return false;
  watch_->stop = true;
  return true;
}

std::chrono::milliseconds AnalysisRun::elapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now_() - start_);
}

std::string AnalysisRun::finish(RunOutcome outcome) {
  figuresTimer_.stop();
  // Dropped before the listener is told, so a call to stop from there already finds no run.
  watch_.reset();
  // Read before the outcome is moved into the listener.
  const bool saving = static_cast<bool>(outcome.tree);
  std::string completion = listener_.finished(std::move(outcome));
  // Counted while still on the GUI thread, before the worker goes on to save, so a close in
  // between is already held back.
  if (saving) onSaveStarted();
  return completion;
}

void AnalysisRun::showFigures() {
  if (!watch_) return;
  const auto& counters = watch_->counters;
  // The cast cuts off fractions: 2750 ms counts as 2 seconds.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now_() - start_);
  listener_.showFigures(diskanalyzer::FormatRunFigures(counters.directories.load(), counters.files.load(),
                                                       counters.bytes.load(), seconds));
}

void AnalysisRun::saveChanged(std::shared_ptr<const DirInfo> root,
                              std::shared_ptr<const diskanalyzer::FileStatistics> statistics,
                              const std::string& completion) {
  // Counted before the task starts, to match the onSaveFinished that it posts. The task shares
  // ownership of the tree and the statistics, which therefore last until the save is done.
  onSaveStarted();
  QPointer<AnalysisRun> self(this);
  startBackgroundTask(
      [self, run = runsStarted_, completion, root = std::move(root), shown = std::move(statistics), save = save_] {
        // A window closed before the save begins keeps the files of the last one.
        stopIfQuitting();
        const diskanalyzer::FileStatistics none;
        // Saves under Generation::Same, unlike a fresh run, which uses New; without statistics an
        // empty set is written. The root must not be null, since its path names the save.
        const platform::MaybeError error =
            save(root->Path, root.get(), shown ? *shown : none, diskanalyzer::Generation::Same);
        postToGui([&] {
          if (self) self->onSaveFinished(run, completion, error);
        });
      });
}

void AnalysisRun::onSaveStarted() {
  ++savesInProgress_;
  // Installing the same filter again does not double it; Qt moves it to the front, ahead of
  // filters installed earlier.
  page_->window()->installEventFilter(this);
}

void AnalysisRun::onSaveFinished(int run, const std::string& completion, const platform::MaybeError& error) {
  --savesInProgress_;
  // A later run has its own status line.
  if (error && run == runsStarted_) listener_.showStatus(completion + "; the cache was not saved: " + error->Message());
  // With two saves under way the count goes from 2 to 1 and nothing happens; at 0 the postponed
  // close is repeated, and eventFilter now lets it through.
  if (savesInProgress_ == 0 && closeWhenSaved_) page_->window()->close();
}

bool AnalysisRun::eventFilter(QObject* watched, QEvent* event) {
  // The filter stays installed after a save; the count decides whether a close is held back.
  if (watched == page_->window() && event->type() == QEvent::Close && savesInProgress_ > 0) {
    closeWhenSaved_ = true;
    listener_.showStatus(kSavingBeforeClosing);
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace gui
