#include "ntfs/VolumeAnalysis.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "diskanalyzer/HardLinks.h"
#include "diskanalyzer/WalkSteps.h"
#include "ntfs/Layout.h"
#include "platform/Path.h"

namespace ntfs {
namespace {

using diskanalyzer::DirInfo;
using platform::DirectoryListing;
using platform::EntryType;

// The names of each directory's entries, grouped by directory.
class DirectoryIndex {
 public:
  explicit DirectoryIndex(const FileTable& table) : first_(table.entries.size() + 1, 0) {
    for (const TableName& name : table.names) ++first_[name.parent + 1];
    for (std::size_t i = 1; i < first_.size(); ++i) first_[i] += first_[i - 1];
    order_.resize(table.names.size());
    platform::LargeVector<std::uint32_t> next(first_.begin(), first_.end() - 1);
    for (std::uint32_t i = 0; i < table.names.size(); ++i) order_[next[table.names[i].parent]++] = i;
  }
  std::span<const std::uint32_t> NamesIn(std::uint32_t directory) const {
    return std::span(order_).subspan(first_[directory], first_[directory + 1] - first_[directory]);
  }

 private:
  platform::LargeVector<std::uint32_t> first_;  // per record, its first name in order_; one more at the end
  platform::LargeVector<std::uint32_t> order_;  // name indices by directory
};

struct Child {
  std::string_view name;
  std::uint32_t record;
  EntryType type;
  std::int64_t size;
  std::int64_t modified;
  std::int64_t allocated;
};

// A name's first eight bytes as one number that orders as they do; a name
// holds no zero byte, so a shorter one's padding orders it first.
std::uint64_t NameKey(std::string_view name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
  }
  return key;
}

// The files that have more than one name in a directory.
std::vector<bool> FilesOfSeveralNames(const FileTable& table) {
  std::vector<bool> named(table.entries.size(), false), several(table.entries.size(), false);
  for (const TableName& name : table.names) {
    if (named[name.owner]) several[name.owner] = true;
    named[name.owner] = true;
  }
  return several;
}

class TreeBuilder {
 public:
  TreeBuilder(const FileTable& table, int maxDepth, const diskanalyzer::ProgressCallback& progress,
              const diskanalyzer::AnalysisControl& control, diskanalyzer::FileStatistics* statistics,
              ReaderCounts& counts)
      : table_(table),
        index_(table),
        maxDepth_(maxDepth),
        progress_(progress),
        control_(control),
        statistics_(statistics),
        counts_(counts),
        entered_(table.entries.size(), false),
        severalNames_(FilesOfSeveralNames(table)) {}

  // The directory that `path` names below the volume's root, one name per
  // element, as the walk would enter it: never through a link.
  std::optional<std::uint32_t> Find(const std::vector<std::string>& path) const {
    std::uint32_t directory = kRootRecord;
    for (const std::string& element : path) {
      std::optional<std::uint32_t> found;
      for (std::uint32_t index : index_.NamesIn(directory)) {
        const TableName& name = table_.names[index];
        const TableEntry& entry = table_.entries[name.owner];
        if (name.owner >= kFirstUserRecord && table_.Text(name) == element &&
            table_.IsDirectory(name.parent, name.parentSequence) && entry.kind == RecordKind::Base && entry.directory &&
            !(entry.reparse && (entry.reparseTag & kNameSurrogateTag) != 0)) {
          found = name.owner;
        }
      }
      if (!found) return std::nullopt;
      directory = *found;
    }
    return directory;
  }

  platform::MaybeError Measure(DirInfo& root, std::uint32_t record) {
    entered_[record] = true;
    begin(&root, record, 0, platform::ChildPrefix(root.Path));
    while (!frames_.empty()) {
      if (diskanalyzer::StopRequested(control_)) return diskanalyzer::Stopped();
      Frame& frame = frames_.back();
      const auto& children = children_[frames_.size() - 1];
      if (frame.next == children.size()) {
        finish();
        continue;
      }
      const Child& child = children[frame.next++];
      if (child.type != EntryType::Directory) continue;
      if (entered_[child.record]) {
        ++counts_.unreachableDirectories;  // a directory named twice is measured once
        continue;
      }
      entered_[child.record] = true;
      DirInfo* node = nullptr;
      if (frame.node != nullptr && frame.depth < maxDepth_) {
        node = &diskanalyzer::AddChild(*frame.node, frame.prefix.Prefix(), child.name);
      }
      // Below the depth limit too: the names of files with several and the
      // statistics name files by it. A name holds no separator, so the
      // parent's prefix, the name and one separator are the child's.
      std::string prefix;
      prefix.reserve(frame.prefix.Prefix().size() + child.name.size() + 1);
      prefix.append(frame.prefix.Prefix()).append(child.name).push_back(separator_);
      const int depth = frame.depth + 1;
      // `frame` is not used past this point: begin grows the stack.
      begin(node, child.record, depth, std::move(prefix));
    }
    CountUnreachable();
    std::move(hardLinks_).CountEachFileOnce(root);
    return std::nullopt;
  }

 private:
  struct Frame {
    DirInfo* node;  // null below the depth limit, where only sizes are summed
    int depth;
    diskanalyzer::PathTrail prefix;
    std::size_t next = 0;
    std::int64_t total = 0;
    std::int64_t onDisk = 0;
  };

  void begin(DirInfo* node, std::uint32_t record, int depth, std::string prefix) {
    if (node != nullptr && progress_) progress_(node->Path, 0);
    const std::size_t level = frames_.size();
    if (children_.size() <= level) children_.emplace_back();
    auto& children = children_[level];
    unsorted_.clear();
    // A directory's names lie anywhere in the table, and their files'
    // entries and texts too: each is fetched a few names ahead, so that the
    // memory's answers overlap instead of each being waited for in turn.
    const auto indices = index_.NamesIn(record);
    for (std::size_t i = 0; i < std::min(indices.size(), 2 * kFetchAhead); ++i) {
      __builtin_prefetch(&table_.names[indices[i]]);
    }
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (i + 2 * kFetchAhead < indices.size()) __builtin_prefetch(&table_.names[indices[i + 2 * kFetchAhead]]);
      if (i + kFetchAhead < indices.size()) {
        const TableName& ahead = table_.names[indices[i + kFetchAhead]];
        __builtin_prefetch(&table_.entries[ahead.owner]);
        __builtin_prefetch(table_.text.data() + ahead.textOffset);
      }
      const TableName& name = table_.names[indices[i]];
      if (name.owner < kFirstUserRecord) continue;  // metafiles, and the root's own name
      if (!table_.IsDirectory(name.parent, name.parentSequence)) continue;
      const TableEntry& entry = table_.entries[name.owner];
      const bool link = entry.reparse && (entry.reparseTag & kNameSurrogateTag) != 0;
      const EntryType type = link ? EntryType::Link : entry.directory ? EntryType::Directory : EntryType::File;
      unsorted_.push_back(Child{table_.Text(name), name.owner, type, type == EntryType::File ? entry.size : 0,
                                entry.modified, entry.allocated});
    }
    SortByName(children);
    listing_.Clear();
    for (const Child& child : children) listing_.Add(child.name, child.type, true, child.size, child.modified);
    const std::int64_t onDisk = SpaceOfFiles(record, children, prefix);
    diskanalyzer::PathTrail here(std::move(prefix));
    const std::int64_t files = diskanalyzer::SumOfFiles(listing_, here, statistics_, control_.counters);
    frames_.push_back(Frame{node, depth, std::move(here), 0, files, onDisk});
  }

  // Puts unsorted_ into `children` in byte order of the names, sorting small
  // keys that decide most of it rather than the children themselves.
  void SortByName(std::vector<Child>& children) {
    order_.clear();
    for (std::uint32_t i = 0; i < unsorted_.size(); ++i) order_.push_back({NameKey(unsorted_[i].name), i});
    std::sort(order_.begin(), order_.end(), [this](const Ordered& a, const Ordered& b) {
      if (a.key != b.key) return a.key < b.key;
      return unsorted_[a.index].name < unsorted_[b.index].name;
    });
    children.clear();
    for (const Ordered& ordered : order_) children.push_back(unsorted_[ordered.index]);
  }

  // The space on disk of the directory `record` itself and of its entries but
  // its subdirectories, as the walk counts it; a name of a file with several
  // goes to hardLinks_, which keeps the space of the first only.
  std::int64_t SpaceOfFiles(std::uint32_t record, const std::vector<Child>& children, const std::string& prefix) {
    std::int64_t total = table_.entries[record].allocated;
    for (const Child& child : children) {
      if (child.type == EntryType::Directory) continue;
      total += child.allocated;
      if (severalNames_[child.record]) {
        hardLinks_.Add(platform::EntryIdentity{0, 0, child.record}, child.allocated, prefix + std::string(child.name));
      }
    }
    return total;
  }

  void finish() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.node != nullptr) {
      frame.node->Size = frame.total;
      frame.node->OnDisk = frame.onDisk;
      frame.node->Children.shrink_to_fit();  // subdirectories of 0 bytes were dropped
      if (progress_) progress_(frame.node->Path, frame.total);
    }
    if (frames_.empty()) return;
    Frame& parent = frames_.back();
    parent.total += frame.total;
    parent.onDisk += frame.onDisk;
    if (frame.node != nullptr && frame.total == 0) parent.node->Children.pop_back();
  }

  // Directories that no path from the root reaches, other than the metafiles'
  // own: cut off from it, or in a loop of parents.
  void CountUnreachable() {
    constexpr std::uint8_t Unknown = 0, Pending = 1, Accounted = 2, Lost = 3;
    platform::LargeVector<std::uint8_t> state(table_.entries.size(), Unknown);
    platform::LargeVector<std::uint32_t> firstParent(table_.entries.size(), UINT32_MAX);
    for (const TableName& name : table_.names) {
      if (firstParent[name.owner] == UINT32_MAX && table_.IsDirectory(name.parent, name.parentSequence)) {
        firstParent[name.owner] = name.parent;
      }
    }
    std::vector<std::uint32_t> chain;
    for (std::uint32_t record = 0; record < table_.entries.size(); ++record) {
      const TableEntry& entry = table_.entries[record];
      if (entry.kind != RecordKind::Base || !entry.directory || entered_[record] || state[record] != Unknown) continue;
      std::uint8_t found = Lost;
      for (std::uint32_t at = record;;) {
        if (at < kFirstUserRecord || entered_[at]) {
          // Reached the metafiles, or a directory the walk measured yet whose
          // children did not include this one (a link's): not lost from the tree.
          found = Accounted;
          break;
        }
        if (state[at] != Unknown) {
          found = state[at] == Pending ? Lost : state[at];
          break;
        }
        state[at] = Pending;
        chain.push_back(at);
        if (firstParent[at] == UINT32_MAX) break;
        at = firstParent[at];
      }
      for (std::uint32_t at : chain) state[at] = found;
      if (found == Lost) counts_.unreachableDirectories += static_cast<std::int64_t>(chain.size());
      chain.clear();
    }
  }

  static constexpr std::size_t kFetchAhead = 8;  // names

  const FileTable& table_;
  DirectoryIndex index_;
  const int maxDepth_;
  const diskanalyzer::ProgressCallback& progress_;
  const diskanalyzer::AnalysisControl& control_;
  diskanalyzer::FileStatistics* const statistics_;
  ReaderCounts& counts_;
  std::vector<bool> entered_;
  const std::vector<bool> severalNames_;
  const char separator_ = platform::ChildPrefix("x").back();
  diskanalyzer::HardLinkNames hardLinks_;
  std::vector<Frame> frames_;
  std::deque<std::vector<Child>> children_;  // one per level, reused
  struct Ordered {
    std::uint64_t key;  // NameKey of the child's name
    std::uint32_t index;
  };
  std::vector<Child> unsorted_;  // the children of the directory begun last, as listed
  std::vector<Ordered> order_;
  DirectoryListing listing_;
};

}  // namespace

platform::Result<VolumeAnalysis> AnalyzeFileTable(const FileTable& table, const std::string& rootPath, int maxDepth,
                                                  const diskanalyzer::ProgressCallback& progress,
                                                  const diskanalyzer::AnalysisControl& control,
                                                  diskanalyzer::FileStatistics* statistics,
                                                  const std::vector<std::string>& below) {
  if (!table.IsDirectory(kRootRecord, table.entries.size() > kRootRecord ? table.entries[kRootRecord].sequence : 0)) {
    return platform::Error("not a readable NTFS volume: its root directory's record is damaged");
  }
  VolumeAnalysis analysis;
  analysis.Counts = table.counts;
  analysis.RecordsRead = table.recordsRead;
  for (const TableName& name : table.names) {
    if (!table.IsDirectory(name.parent, name.parentSequence)) ++analysis.Counts.unplacedNames;
  }
  analysis.Root = std::make_unique<DirInfo>();
  analysis.Root->Path = rootPath;
  TreeBuilder builder(table, maxDepth, progress, control, statistics, analysis.Counts);
  const auto start = builder.Find(below);
  if (!start) return platform::Error("failed to analyze " + rootPath + ": no such directory on the volume");
  if (auto error = builder.Measure(*analysis.Root, *start)) return *std::move(error);
  return analysis;
}

platform::Result<VolumeAnalysis> AnalyzeVolume(ByteSource& source, const std::string& rootPath, int maxDepth,
                                               const diskanalyzer::ProgressCallback& progress,
                                               const diskanalyzer::AnalysisControl& control,
                                               diskanalyzer::FileStatistics* statistics,
                                               const std::vector<std::string>& below) {
  auto table = ReadFileTable(source, diskanalyzer::AnalysisThreads(control.threads));
  if (!table) return platform::Error::Wrap("failed to analyze " + rootPath, table.error());
  return AnalyzeFileTable(table.value(), rootPath, maxDepth, progress, control, statistics, below);
}

}  // namespace ntfs
