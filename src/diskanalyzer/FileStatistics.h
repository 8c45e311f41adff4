#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diskanalyzer/PathTrail.h"
#include "diskanalyzer/Ranking.h"
#include "diskanalyzer/UnreadableDirectories.h"
#include "platform/DirectoryReader.h"
#include "platform/EntryIdentity.h"

namespace diskanalyzer {

// One file as the analysis saw it.
struct LargeFile {
  std::string Path;
  std::int64_t Size = 0;
  std::int64_t Modified = 0;  // seconds since 1970-01-01 UTC
  // Which file it was, for Delete to tell it from one put at its name since;
  // empty where the listing gave none, or the statistics file was older.
  std::optional<platform::EntryIdentity> Identity = std::nullopt;
};

// The largest files of an analysis, largest first, ties by path. A file
// kept from a walk holds its directory's piece of the walk's path and its
// own name: its path is built when it is shown, saved or compared with a new
// file at the cut, so that what the ranking holds does not grow with the
// depth of the files it keeps.
class LargestFiles {
 public:
  static constexpr std::size_t kDefaultCapacity = 1000;

  LargestFiles() : LargestFiles(kDefaultCapacity) {}
  explicit LargestFiles(std::size_t capacity) : kept_(capacity) {}

  void Offer(LargeFile file);
  // The file `name` in the directory the walk is at. Cheap for a file that
  // does not make the cut: it builds and keeps nothing.
  void Offer(PathTrail& directory, std::string_view name, std::int64_t size, std::int64_t modified,
             const std::optional<platform::EntryIdentity>& identity = std::nullopt);
  // Takes in the files another ranking kept, as if they had been offered here.
  void Merge(LargestFiles&& other);

  std::size_t Capacity() const { return kept_.Capacity(); }
  std::size_t Size() const { return kept_.Size(); }
  std::vector<LargeFile> Sorted() const;

 private:
  struct Kept {
    std::shared_ptr<const PathPiece> Directory;  // null when `Name` is the whole path
    std::string Name;
    std::int64_t Size = 0;
    std::int64_t Modified = 0;
    std::optional<platform::EntryIdentity> Identity;
  };
  // Orders kept files of equal size by their whole paths, comparing only
  // what lies below the piece their paths share.
  class ByWholePath {
   public:
    bool operator()(const Kept& a, const Kept& b);

   private:
    std::vector<const PathPiece*> belowA_, belowB_;  // reused, so that a comparison seldom allocates
    std::string pathA_, pathB_;
  };

  void offer(Kept kept);

  Ranking<Kept, ByWholePath> kept_;
  std::string lastPath_;  // of the file that ranks last, which a new file must beat
  bool lastPathCurrent_ = false;
};

// Bytes and files of one kind of file.
struct TypeTotal {
  std::string Extension;  // lower-case, without the dot; empty for names that have none
  std::int64_t Bytes = 0;
  std::int64_t Files = 0;
};

// A directory's bytes of one kind of file, in the files directly in it.
struct DirectoryShare {
  // The directory's path as joined with a name, before the name: its path
  // with a separator after it, except for a root that ends in one already.
  // A directory lies in, or is, the one of path P when this starts with P
  // joined with a name, before the name.
  std::string Path;
  std::int64_t Size = 0;
};

// The path of the directory whose DirectoryShare::Path is `prefix`: without
// the separator at its end, except for a root that ends in one (C:\ or /).
std::string DirectoryOfPrefix(std::string_view prefix);

// Sums per extension, and per extension the directories holding the most
// bytes of it. A name's extension is what follows its last dot, lower-cased
// (ASCII letters only, so any encoding is kept intact); a name with no dot, or
// whose only dot leads or ends it (".profile", "notes."), has none.
//
// Every type keeps its own ranking of at most kDirectoriesPerType
// directories, so that what it lists is exact and does not depend on the
// order in which directories come (nor on how many collectors share the
// work): memory grows with the number of types, never with the number of
// directories or files.
class FileTypeTotals {
 public:
  static constexpr std::size_t kDirectoriesPerType = 50;

  FileTypeTotals() = default;
  // listed_ points into totals_: a copy's would point into the original.
  FileTypeTotals(const FileTypeTotals&) = delete;
  FileTypeTotals& operator=(const FileTypeTotals&) = delete;
  FileTypeTotals(FileTypeTotals&&) = default;
  FileTypeTotals& operator=(FileTypeTotals&&) = default;

  static std::string_view ExtensionOf(std::string_view name);

  // The files of one directory, whose path as joined with a name is
  // `directoryPrefix`; entries without information are left out.
  void AddListing(std::string_view directoryPrefix, const platform::DirectoryListing& listing);
  // A total counted elsewhere, with the directories it was found in.
  void Add(const TypeTotal& total, std::span<const DirectoryShare> directories = {});
  void Merge(const FileTypeTotals& other);

  bool Empty() const { return totals_.empty(); }
  // Most bytes first; of equal bytes, more files first, then by extension.
  std::vector<TypeTotal> LargestFirst() const;
  // The directories holding the most bytes of files with the extension (as
  // in TypeTotal), most first, ties by path; empty when none were kept.
  std::vector<DirectoryShare> DirectoriesOf(std::string_view extension) const;

 private:
  using Directories = Ranking<DirectoryShare>;
  struct Sums {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t listed = -1;  // bytes in the listing being added; -1 when it has none
    std::unique_ptr<Directories> directories;
  };

  static Directories& directoriesOf(Sums& sums);

  std::unordered_map<std::string, Sums> totals_;
  std::vector<Sums*> listed_;  // the types of the listing being added
  std::string lowered_;        // reused so that adding a file allocates nothing
};

// What an analysis gathers about files besides the directory sizes.
struct FileStatistics {
  LargestFiles Largest;
  FileTypeTotals Types;
  // The directories the analysis could not read, kept with the rest so that
  // a loaded analysis says so as the fresh one did; set once it is over.
  UnreadableDirectories::Summary Unreadable = {};

  // The files of the directory the walk is at; entries without information
  // are left out.
  void AddListing(PathTrail& directory, const platform::DirectoryListing& listing);
  // Likewise for a directory whose path, as joined with a name, is `directoryPrefix`.
  void AddListing(std::string_view directoryPrefix, const platform::DirectoryListing& listing);
  void Merge(FileStatistics&& other) {
    Largest.Merge(std::move(other.Largest));
    Types.Merge(other.Types);
  }
};

}  // namespace diskanalyzer
