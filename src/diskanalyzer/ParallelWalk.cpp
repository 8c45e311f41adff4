#include "diskanalyzer/ParallelWalk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "diskanalyzer/DepthFirstWalk.h"
#include "platform/Path.h"

namespace diskanalyzer {
namespace {

using platform::DirectoryHandle;
using platform::EntryType;

// Entries of a wide directory whose status queries make one task.
constexpr std::size_t kChunkEntries = 1024;
// Handles held open by the shared tasks before a task walks its subtree
// depth first instead; each such walk holds at most kSubtreeHandles more.
// With a few per thread they stay far below the usual limit of 1,024
// descriptors, even with the most threads.
constexpr std::size_t kSharedHandles = 32;
constexpr std::size_t kSubtreeHandles = 8;
constexpr std::size_t kFewestWalkHandles = 2;  // the walk's root and the directory it is in

// Besides its depth-first walk's own, a thread holds the handle of the
// directory it measures, one opened past the shared ones' bound, and two
// while its walk steps back up to a level whose handle it gave up.
constexpr std::size_t HandlesPerThread(std::size_t walkHandles) { return walkHandles + 4; }

// A running total a directory reports once its subdirectories are measured:
// the files up to a position and the subdirectories before it.
struct Checkpoint {
  std::int64_t files;
  std::size_t subdirectories;
};

// A directory listed by a task, alive until it and everything below it is measured.
struct Directory {
  Directory(DirInfo& node, Directory* parent, int depth, DirectoryHandle handle)
      : node(node), parent(parent), depth(depth), handle(std::move(handle)) {}

  DirInfo& node;
  Directory* const parent;
  const int depth;
  std::optional<DirectoryHandle> handle;  // until every subdirectory has opened itself from it
  platform::DirectoryListing listing;     // until the subdirectories are set out
  std::size_t entries = 0;                // in the listing, read before it is completed
  std::size_t chunks = 1;
  std::atomic<std::size_t> nextChunk{0};
  std::atomic<std::size_t> chunksDone{0};
  std::size_t prefixLength = 0;  // of the children's paths before their names
  std::int64_t files = 0;
  std::int64_t onDisk = 0;              // of itself and its entries but the subdirectories
  std::vector<Checkpoint> checkpoints;  // for positions 0, 200, 400 and so on, with progress calls only
  std::atomic<std::size_t> unopened{0};
  // Tasks that still use it: its subdirectories, helpers with its entries
  // and, until it has set them out, the task that listed it.
  std::atomic<std::size_t> outstanding{1};
};

// Either the measuring of `node`, a subdirectory of `directory`, or (node
// null) help with the status queries of `directory`'s entries.
struct Task {
  DirInfo* node;
  Directory* directory;
  int depth;
};

struct Worker {
  FileStatistics* statistics;
  HardLinkNames* hardLinks;
};

class Walk {
 public:
  Walk(const HandlePlan& plan, int maxDepth, const ProgressCallback& progress, const AnalysisControl& control)
      : threads_(plan.threads),
        sharedHandles_(plan.sharedHandles),
        walkHandles_(plan.walkHandles),
        maxDepth_(maxDepth),
        control_(control) {
    if (progress) {
      progress_ = [this, &progress](const std::string& path, std::int64_t size) {
        std::lock_guard lock(progressMutex_);
        progress(path, size);
      };
    }
  }

  platform::MaybeError Run(DirectoryHandle root, DirInfo& node, FileStatistics* statistics, HardLinkNames* hardLinks) {
    if (stopping()) return Stopped();
    const auto helpers = static_cast<std::size_t>(threads_ - 1);
    std::vector<std::optional<FileStatistics>> own(helpers);
    std::vector<HardLinkNames> ownHardLinks(helpers);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i) {
      if (statistics != nullptr) own[i].emplace(FileStatistics{LargestFiles(statistics->Largest.Capacity()), {}});
      threads.emplace_back([this, gathered = &own[i], links = hardLinks != nullptr ? &ownHardLinks[i] : nullptr] {
        Worker worker{*gathered ? &**gathered : nullptr, links};
        work(worker, false);
      });
    }
    Worker worker{statistics, hardLinks};
    ++openHandles_;
    measure(node, nullptr, 0, std::move(root), worker);
    work(worker, true);
    for (auto& thread : threads) thread.join();
    for (auto& gathered : own) {
      if (gathered) statistics->Merge(std::move(*gathered));
    }
    if (hardLinks != nullptr) {
      for (auto& links : ownHardLinks) hardLinks->Merge(std::move(links));
    }
    if (failed_) return std::move(failure_);
    // A stop that no task saw came after the last directory: the tree is whole.
    if (cancelled_) return Stopped();
    return std::move(rootError_);
  }

 private:
  bool stopping() {
    if (!cancelled_.load(std::memory_order_relaxed) && StopRequested(control_)) cancelled_ = true;
    return cancelled_.load(std::memory_order_relaxed) || failed_.load(std::memory_order_relaxed);
  }

  // The walk cannot go on: it ends as after a stop, and fails with `error`.
  void fail(platform::Error error) {
    {
      std::lock_guard lock(mutex_);
      if (!failed_) failure_ = std::move(error);
      failed_ = true;
    }
    handlesBack_.notify_all();
  }

  // Called by a thread that found no handle to spare: true once another has
  // given one back, false when none will, since every thread at work waits
  // likewise and none is left to take up the tasks waiting.
  bool waitForHandles() {
    std::unique_lock lock(mutex_);
    const std::size_t seen = handlesReturned_.load();
    ++handleWaiters_;
    handlesBack_.wait(lock, [&] {
      return handlesReturned_.load() != seen || failed_ ||
             (busy_ == handleWaiters_.load() && (tasks_.empty() || busy_ == static_cast<std::size_t>(threads_)));
    });
    --handleWaiters_;
    return handlesReturned_.load() != seen && !failed_;
  }

  void handleReturned() {
    ++handlesReturned_;
    if (handleWaiters_.load() == 0) return;
    { std::lock_guard lock(mutex_); }
    handlesBack_.notify_all();
  }

  // Opens the subdirectory `name` of `parent`, waiting for handles where
  // there are none to spare; the walk has failed when this fails for want of them.
  platform::Result<DirectoryHandle> openChild(const Directory& parent, std::string_view name) {
    for (;;) {
      auto opened = parent.handle->OpenChild(name);
      if (opened || LeavesDirectoryUnread(opened.error())) return opened;
      if (!waitForHandles()) {
        fail(opened.error());
        return opened;
      }
    }
  }

  void report(const std::string& path, std::int64_t size) const {
    if (progress_) progress_(path, size);
  }

  // Takes tasks until the walk is over; `busy` for the thread that has
  // measured the root already.
  void work(Worker& worker, bool busy) {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        if (busy) {
          --busy_;
          if (handleWaiters_.load() > 0) handlesBack_.notify_all();
        }
        wake_.wait(lock, [this] { return finished_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = tasks_.back();
        tasks_.pop_back();
        ++busy_;
        busy = true;
      }
      if (task.node == nullptr) {
        completeEntries(*task.directory, worker);
        done(task.directory);
      } else {
        openAndMeasure(task, worker);
      }
    }
  }

  void push(const std::vector<Task>& tasks) {
    if (tasks.empty()) return;
    {
      std::lock_guard lock(mutex_);
      tasks_.insert(tasks_.end(), tasks.rbegin(), tasks.rend());  // the first comes out first
    }
    if (tasks.size() == 1) {
      wake_.notify_one();
    } else {
      wake_.notify_all();
    }
  }

  void closeHandle(Directory& directory) {
    directory.handle.reset();
    --openHandles_;
    handleReturned();
  }

  void openAndMeasure(const Task& task, Worker& worker) {
    Directory& parent = *task.directory;
    DirInfo& node = *task.node;
    std::optional<DirectoryHandle> handle;
    // The stop flag is looked at before every directory.
    if (!stopping()) {
      auto opened = openChild(parent, std::string_view(node.Path).substr(parent.prefixLength));
      if (opened) {
        handle.emplace(std::move(opened).value());
        ++openHandles_;
      } else if (!failed_) {
        NoteUnreadable(control_, node.Path, opened.error());
      }
    }
    if (parent.unopened.fetch_sub(1, std::memory_order_acq_rel) == 1) closeHandle(parent);
    if (handle && !stopping()) return measure(node, &parent, task.depth, std::move(*handle), worker);
    if (handle) {
      handle.reset();
      --openHandles_;
      handleReturned();
    }
    if (!stopping()) reportUnopened(node, task.depth);
    done(&parent);
  }

  // As the depth-first walk measures a directory it cannot enter.
  void reportUnopened(const DirInfo& node, int depth) const {
    report(node.Path, 0);
    if (depth >= maxDepth_) report(node.Path, 0);
  }

  // Measures `node`, opened as `handle`; then it is done.
  void measure(DirInfo& node, Directory* parent, int depth, DirectoryHandle handle, Worker& worker) {
    if (depth >= maxDepth_ || openHandles_.load(std::memory_order_relaxed) > sharedHandles_) {
      measureSubtree(node, parent, depth, handle, worker);
      { DirectoryHandle closed = std::move(handle); }
      --openHandles_;
      handleReturned();
      return done(parent);
    }
    report(node.Path, 0);
    auto* directory = new Directory(node, parent, depth, std::move(handle));
    if (auto error = directory->handle->ReadEntries(directory->listing)) {
      if (parent == nullptr) {
        rootError_ = std::move(error);
      } else {
        NoteUnreadable(control_, node.Path, *error);
      }
      closeHandle(*directory);
      delete directory;
      return done(parent);
    }
    node.IdentityDigest = platform::IdentityDigest(directory->listing.OwnIdentity());
    directory->entries = directory->listing.Entries().size();
    directory->chunks = std::max<std::size_t>(1, (directory->entries + kChunkEntries - 1) / kChunkEntries);
    if (directory->chunks > 1) {
      const std::size_t helpers = std::min(directory->chunks, static_cast<std::size_t>(threads_)) - 1;
      directory->outstanding += helpers;
      push(std::vector<Task>(helpers, Task{nullptr, directory, depth}));
    }
    completeEntries(*directory, worker);
    done(directory);
  }

  void measureSubtree(DirInfo& node, Directory* parent, int depth, const DirectoryHandle& handle, Worker& worker) {
    platform::DirectoryWalker walker(handle, walkHandles_);
    platform::MaybeError error;
    while ((error = walker.EnterRoot()) && !LeavesDirectoryUnread(*error) && waitForHandles()) {
    }
    if (!error) {
      error = DepthFirstWalk(walker, depth, maxDepth_, progress_, control_, worker.statistics, worker.hardLinks,
                             waitForHandles_)
                  .Measure(node);
    } else if (LeavesDirectoryUnread(*error)) {
      if (parent != nullptr) NoteUnreadable(control_, node.Path, *error);
      reportUnopened(node, depth);
    }
    if (error && error->IsCancelled()) {
      cancelled_ = true;
    } else if (error && !LeavesDirectoryUnread(*error)) {
      fail(*std::move(error));
    } else if (error && parent == nullptr) {
      rootError_ = std::move(error);
    }
  }

  // Takes chunks of the directory's status queries until none is left; the
  // thread that completes the last one sets out the subdirectories. The
  // listing is touched only with a chunk taken: once all are, it may be gone.
  void completeEntries(Directory& directory, Worker& worker) {
    for (;;) {
      const std::size_t chunk = directory.nextChunk.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= directory.chunks) return;
      const std::size_t begin = chunk * kChunkEntries;
      const std::size_t end = std::min(directory.entries, begin + kChunkEntries);
      directory.handle->CompleteEntries(directory.listing, begin, end);
      if (directory.chunksDone.fetch_add(1, std::memory_order_acq_rel) + 1 == directory.chunks) {
        setOut(directory, worker);
      }
    }
  }

  // The listing is complete: sum its files, make its subdirectories' nodes
  // in name order and hand them out as tasks.
  void setOut(Directory& directory, Worker& worker) {
    DirInfo& node = directory.node;
    platform::DirectoryListing& listing = directory.listing;
    PathTrail here(platform::ChildPrefix(node.Path));
    const std::string& prefix = here.Prefix();
    directory.prefixLength = prefix.size();
    directory.files = SumOfFiles(listing, here, worker.statistics, control_.counters);
    directory.onDisk = SpaceOfFiles(listing, prefix, worker.hardLinks);
    const std::size_t subdirectories = SortByName(listing);
    node.Children.reserve(subdirectories);
    std::vector<Task> tasks;
    tasks.reserve(subdirectories);
    std::int64_t files = 0;
    const auto& entries = listing.Entries();
    for (std::size_t position = 0; position < entries.size(); ++position) {
      const auto& entry = entries[position];
      if (entry.type == EntryType::Directory) {
        tasks.push_back(Task{&AddChild(node, prefix, listing.Name(entry)), &directory, directory.depth + 1});
      } else if (entry.hasInfo) {
        files += entry.size;
      }
      if (progress_ && position % kProgressInterval == 0) directory.checkpoints.push_back({files, tasks.size()});
    }
    listing = platform::DirectoryListing();
    directory.unopened = subdirectories;
    directory.outstanding += subdirectories;
    if (subdirectories == 0) closeHandle(directory);
    push(tasks);
  }

  // A task is through with `directory`: the last one finishes it, and with
  // it whichever of its ancestors wait only for it. Null stands for the
  // root's parent: the walk is over.
  void done(Directory* directory) {
    while (directory != nullptr) {
      if (directory->outstanding.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      Directory* parent = directory->parent;
      finish(*directory);
      delete directory;
      directory = parent;
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
  }

  // Its subdirectories are measured: the directory's size, children and reports.
  void finish(Directory& directory) {
    if (cancelled_ || failed_) return;  // the tree is thrown away
    DirInfo& node = directory.node;
    auto& children = node.Children;
    if (progress_) {
      std::size_t counted = 0;
      std::int64_t subdirectoryBytes = 0;
      for (const Checkpoint& checkpoint : directory.checkpoints) {
        for (; counted < checkpoint.subdirectories; ++counted) subdirectoryBytes += children[counted]->Size;
        report(node.Path, checkpoint.files + subdirectoryBytes);
      }
    }
    std::int64_t total = directory.files;
    std::int64_t onDisk = directory.onDisk;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      onDisk += children[i]->OnDisk;
      if (children[i]->Size <= 0) continue;
      total += children[i]->Size;
      if (kept != i) children[kept] = std::move(children[i]);
      ++kept;
    }
    while (children.size() > kept) children.pop_back();
    children.shrink_to_fit();
    node.Size = total;
    node.OnDisk = onDisk;
    report(node.Path, total);
  }

  const int threads_;
  const std::size_t sharedHandles_;
  const std::size_t walkHandles_;
  const int maxDepth_;
  const AnalysisControl& control_;
  ProgressCallback progress_;  // the caller's, one call at a time
  std::mutex progressMutex_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Task> tasks_;  // taken from the back
  bool finished_ = false;
  std::size_t busy_ = 1;  // threads with a task; the root's is the caller's

  // Handles given back, and threads waiting for that.
  std::condition_variable handlesBack_;
  std::atomic<std::size_t> handlesReturned_{0};
  std::atomic<std::size_t> handleWaiters_{0};
  const HandleWait waitForHandles_ = [this] { return waitForHandles(); };

  std::atomic<bool> cancelled_{false};
  std::atomic<bool> failed_{false};
  platform::MaybeError failure_;  // why the walk could not go on, once failed_
  std::atomic<std::size_t> openHandles_{0};
  platform::MaybeError rootError_;  // written by the root's task only
};

}  // namespace

HandlePlan PlanHandles(std::size_t budget, int threads) {
  if (threads > 1 && budget >= kSharedHandles + static_cast<std::size_t>(threads) * HandlesPerThread(kSubtreeHandles)) {
    return {threads, kSharedHandles, kSubtreeHandles};
  }
  // Fewer threads, each walk with fewer handles, and what is left shared.
  const std::size_t fitting = budget / HandlesPerThread(kFewestWalkHandles);
  if (threads > 1 && fitting >= 2) {
    const int walking = static_cast<int>(std::min<std::size_t>(fitting, static_cast<std::size_t>(threads)));
    const auto count = static_cast<std::size_t>(walking);
    const std::size_t walkHandles =
        std::clamp<std::size_t>(budget / count - HandlesPerThread(0), kFewestWalkHandles, kSubtreeHandles);
    const std::size_t shared = std::min(kSharedHandles, budget - count * HandlesPerThread(walkHandles));
    return {walking, shared, walkHandles};
  }
  // One thread: its walk, and two more while it steps back up.
  const std::size_t walkHandles = budget > 2 ? budget - 2 : 0;
  return {1, 0, std::clamp<std::size_t>(walkHandles, kFewestWalkHandles, platform::DirectoryWalker::kWalkerHandles)};
}

platform::MaybeError MeasureInParallel(DirectoryHandle root, DirInfo& node, const HandlePlan& plan, int maxDepth,
                                       const ProgressCallback& progress, const AnalysisControl& control,
                                       FileStatistics* statistics, HardLinkNames* hardLinks) {
  return Walk(plan, maxDepth, progress, control).Run(std::move(root), node, statistics, hardLinks);
}

}  // namespace diskanalyzer
