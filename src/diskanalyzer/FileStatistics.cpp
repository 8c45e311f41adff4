#include "diskanalyzer/FileStatistics.h"

#include <algorithm>
#include <utility>

namespace diskanalyzer {
namespace {

// True when `a` comes before `b` largest first. As a heap's order, it puts
// the file that ranks last in front.
constexpr auto kRanksBefore = [](const LargeFile& a, const LargeFile& b) {
  return a.Size != b.Size ? a.Size > b.Size : a.Path < b.Path;
};

}  // namespace

void LargestFiles::Offer(std::string_view directoryPrefix, std::string_view name, std::int64_t size,
                         std::int64_t modified) {
  if (capacity_ == 0) return;
  if (heap_.size() == capacity_) {
    const LargeFile& last = heap_.front();
    if (size < last.Size) return;
    if (size == last.Size) {
      // Compared piecewise so that a tie that loses builds nothing.
      const std::string_view lastPath = last.Path;
      const std::string_view lastDirectory = lastPath.substr(0, std::min(lastPath.size(), directoryPrefix.size()));
      if (directoryPrefix != lastDirectory) {
        if (directoryPrefix > lastDirectory) return;
      } else if (name >= lastPath.substr(lastDirectory.size())) {
        return;
      }
    }
  }
  std::string path;
  path.reserve(directoryPrefix.size() + name.size());
  path.append(directoryPrefix).append(name);
  Offer(LargeFile{std::move(path), size, modified});
}

void LargestFiles::Offer(LargeFile file) {
  if (capacity_ == 0) return;
  if (heap_.size() == capacity_) {
    if (!kRanksBefore(file, heap_.front())) return;
    std::pop_heap(heap_.begin(), heap_.end(), kRanksBefore);
    heap_.back() = std::move(file);
  } else {
    heap_.push_back(std::move(file));
  }
  std::push_heap(heap_.begin(), heap_.end(), kRanksBefore);
}

void LargestFiles::Merge(LargestFiles&& other) {
  for (auto& file : other.heap_) Offer(std::move(file));
  other.heap_.clear();
}

std::vector<LargeFile> LargestFiles::Sorted() const {
  std::vector<LargeFile> files = heap_;
  std::sort(files.begin(), files.end(), kRanksBefore);
  return files;
}

std::string_view FileTypeTotals::ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot + 1);
}

void FileTypeTotals::Add(std::string_view name, std::int64_t size) {
  const std::string_view extension = ExtensionOf(name);
  lowered_.assign(extension);
  for (char& c : lowered_) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto found = totals_.find(lowered_);
  Sums& sums = found != totals_.end() ? found->second : totals_[lowered_];
  sums.bytes += size;
  ++sums.files;
}

void FileTypeTotals::Add(const TypeTotal& total) {
  Sums& sums = totals_[total.Extension];
  sums.bytes += total.Bytes;
  sums.files += total.Files;
}

void FileTypeTotals::Merge(const FileTypeTotals& other) {
  for (const auto& [extension, sums] : other.totals_) Add(TypeTotal{extension, sums.bytes, sums.files});
}

std::vector<TypeTotal> FileTypeTotals::LargestFirst() const {
  std::vector<TypeTotal> list;
  list.reserve(totals_.size());
  for (const auto& [extension, sums] : totals_) list.push_back(TypeTotal{extension, sums.bytes, sums.files});
  std::sort(list.begin(), list.end(), [](const TypeTotal& a, const TypeTotal& b) {
    if (a.Bytes != b.Bytes) return a.Bytes > b.Bytes;
    if (a.Files != b.Files) return a.Files > b.Files;
    return a.Extension < b.Extension;
  });
  return list;
}

void FileStatistics::AddListing(std::string_view directoryPrefix, const platform::DirectoryListing& listing) {
  for (const auto& entry : listing.Entries()) {
    if (entry.type == platform::EntryType::Directory || !entry.hasInfo) continue;
    const std::string_view name = listing.Name(entry);
    Largest.Offer(directoryPrefix, name, entry.size, entry.modified);
    Types.Add(name, entry.size);
  }
}

}  // namespace diskanalyzer
