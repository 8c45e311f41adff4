#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/DirectoryReader.h"

namespace diskanalyzer {

// One file as the analysis saw it.
struct LargeFile {
  std::string Path;
  std::int64_t Size = 0;
  std::int64_t Modified = 0;  // seconds since 1970-01-01 UTC
};

// The largest files offered to it, at most `capacity` of them, whatever the
// number offered: memory does not grow with the drive. Larger comes first,
// and of equal sizes the smaller path, so the result does not depend on the
// order of the offers.
class LargestFiles {
 public:
  static constexpr std::size_t kDefaultCapacity = 1000;

  explicit LargestFiles(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // The file `directoryPrefix + name`: the prefix is its directory's path as
  // joined with a name, separator included. Cheap for a file that does not
  // make the cut: its path is built only when it might.
  void Offer(std::string_view directoryPrefix, std::string_view name, std::int64_t size, std::int64_t modified);
  void Offer(LargeFile file);
  // Takes in the files another collector kept, as if they had been offered here.
  void Merge(LargestFiles&& other);

  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return heap_.size(); }
  // Largest first, ties by path.
  std::vector<LargeFile> Sorted() const;

 private:
  std::size_t capacity_;
  std::vector<LargeFile> heap_;  // the first ranks last, so it goes first
};

// Bytes and files of one kind of file.
struct TypeTotal {
  std::string Extension;  // lower-case, without the dot; empty for names that have none
  std::int64_t Bytes = 0;
  std::int64_t Files = 0;
};

// Sums per extension. A name's extension is what follows its last dot,
// lower-cased (ASCII letters only, so any encoding is kept intact); a name
// with no dot, or whose only dot leads or ends it (".profile", "notes."),
// has none.
class FileTypeTotals {
 public:
  static std::string_view ExtensionOf(std::string_view name);

  void Add(std::string_view name, std::int64_t size);
  void Add(const TypeTotal& total);
  void Merge(const FileTypeTotals& other);

  bool Empty() const { return totals_.empty(); }
  // Most bytes first; of equal bytes, more files first, then by extension.
  std::vector<TypeTotal> LargestFirst() const;

 private:
  struct Sums {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
  };
  std::unordered_map<std::string, Sums> totals_;
  std::string lowered_;  // reused so that adding a file allocates nothing
};

// What an analysis gathers about files besides the directory sizes.
struct FileStatistics {
  LargestFiles Largest;
  FileTypeTotals Types;

  // The files of one directory whose path, as joined with a name, is
  // `directoryPrefix`; entries without information are left out.
  void AddListing(std::string_view directoryPrefix, const platform::DirectoryListing& listing);
  void Merge(FileStatistics&& other) {
    Largest.Merge(std::move(other.Largest));
    Types.Merge(other.Types);
  }
};

}  // namespace diskanalyzer
