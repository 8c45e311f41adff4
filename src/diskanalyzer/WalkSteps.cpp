#include "diskanalyzer/WalkSteps.h"

#include <algorithm>

#include "diskanalyzer/UnreadableDirectories.h"

namespace diskanalyzer {

using platform::EntryType;

namespace {

// Where the listing counts a file's names (POSIX), those with more than one;
// where it does not (Windows), every file it names by identity.
bool MayHaveOtherNames(const platform::DirectoryListing::Entry& entry) {
  return entry.identity && (entry.links > 1 || entry.links == 0);
}

}  // namespace

std::int64_t SumOfFiles(const platform::DirectoryListing& listing, PathTrail& directory, FileStatistics* statistics,
                        AnalysisCounters* counters) {
  std::int64_t total = 0;
  std::int64_t files = 0;
  for (const auto& entry : listing.Entries()) {
    if (entry.type == EntryType::Directory) continue;
    ++files;
    if (entry.hasInfo) total += entry.size;
  }
  if (statistics != nullptr) statistics->AddListing(directory, listing);
  // Once per directory, not per entry: the counters are shared with other threads.
  if (counters != nullptr) {
    counters->directories.fetch_add(1, std::memory_order_relaxed);
    counters->files.fetch_add(files, std::memory_order_relaxed);
    counters->bytes.fetch_add(total, std::memory_order_relaxed);
  }
  return total;
}

std::int64_t SpaceOfFiles(const platform::DirectoryListing& listing, const std::string& prefix,
                          HardLinkNames* hardLinks) {
  std::int64_t total = listing.OwnAllocated();
  for (const auto& entry : listing.Entries()) {
    if (entry.type == EntryType::Directory || !entry.hasInfo) continue;
    total += entry.allocated;
    if (MayHaveOtherNames(entry) && entry.allocated > 0 && hardLinks != nullptr) {
      std::string path;
      path.reserve(prefix.size() + entry.nameLength);
      path.append(prefix).append(listing.Name(entry));
      hardLinks->Add(*entry.identity, entry.allocated, std::move(path));
    }
  }
  return total;
}

std::size_t SortByName(platform::DirectoryListing& listing) {
  auto& entries = listing.Entries();
  std::sort(entries.begin(), entries.end(),
            [&listing](const auto& a, const auto& b) { return listing.Name(a) < listing.Name(b); });
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(),
                                                [](const auto& entry) { return entry.type == EntryType::Directory; }));
}

DirInfo& AddChild(DirInfo& parent, const std::string& prefix, std::string_view name) {
  auto child = std::make_unique<DirInfo>();
  child->Path.reserve(prefix.size() + name.size());
  child->Path.append(prefix).append(name);
  child->Parent = &parent;
  child->OnDisk = 0;
  return *parent.Children.emplace_back(std::move(child));
}

void NoteUnreadable(const AnalysisControl& control, std::string path, const platform::Error& error) {
  if (control.unreadable == nullptr || error.Kind() == platform::ErrorKind::OtherFileSystem) return;
  control.unreadable->Add(std::move(path), error.Message());
}

platform::Error Stopped() { return platform::Error("stopped", platform::ErrorKind::Cancelled); }

}  // namespace diskanalyzer
