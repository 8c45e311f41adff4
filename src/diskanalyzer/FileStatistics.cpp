/*
 * Gathers file statistics one directory listing at a time: each file is offered to a ranking by
 * size, and its bytes are summed under its extension. Directories and entries without information
 * are passed over in both. Per extension, a directory is ranked once its listing has been summed.
 * Collectors filled separately are joined by the `Merge` methods, and the sorted results are built
 * on request.
 */
#include "diskanalyzer/FileStatistics.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace diskanalyzer {
namespace {

// ASCII letters only, so that any encoding is kept intact.
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string DirectoryOfPrefix(std::string_view prefix) {
  // "/home/" becomes "/home"; "/" stays because of its length, and "C:\" because a colon comes
  // before the separator.
  if (prefix.size() > 1 && (prefix.back() == '\\' || prefix.back() == '/') && prefix[prefix.size() - 2] != ':') {
    prefix.remove_suffix(1);
  }
  return std::string(prefix);
}

std::string_view FileTypeTotals::ExtensionOf(std::string_view name) {
  if (name.empty()) return {};
  // Forward with memchr, which is much faster than a byte loop: names have few dots.
  const char* const end = name.data() + name.size();
  // For "archive.tar.gz" this moves from position 7 to 11, giving "gz". After a dot at the end the
  // next search covers zero bytes and stops the loop.
  const char* dot = nullptr;
  for (const char* next = name.data(); (next = static_cast<const char*>(std::memchr(next, '.', end - next)));) {
    dot = next++;
  }
  if (dot == nullptr || dot == name.data() || dot + 1 == end) return {};
  return {dot + 1, end};
}

FileTypeTotals::Directories& FileTypeTotals::directoriesOf(Sums& sums) {
  if (!sums.directories) sums.directories = std::make_unique<Directories>(kDirectoriesPerType);
  return *sums.directories;
}

// Works in two passes: the first sums the listing by type, the second offers the directory to each
// type found. The directory thus enters a ranking once, with its complete sum, and not once per
// file.
void FileTypeTotals::AddListing(std::string_view directoryPrefix, const platform::DirectoryListing& listing) {
  // Files of one type often come together: the last type found is tried first.
  Sums* last = nullptr;
  std::string_view lastExtension;
  for (const auto& entry : listing.Entries()) {
    if (entry.type == platform::EntryType::Directory || !entry.hasInfo) continue;
    const std::string_view extension = ExtensionOf(listing.Name(entry));
    // Only the new extension is lowered here, as `lastExtension` views a map key that is
    // lower-case already. That view and the `Sums` pointers stay valid while types are added,
    // because an unordered_map does not move its elements when it rehashes.
    if (last == nullptr || !std::equal(extension.begin(), extension.end(), lastExtension.begin(), lastExtension.end(),
                                       [](char a, char b) { return lowered(a) == b; })) {
      lowered_.assign(extension);
      for (char& c : lowered_) c = lowered(c);
      const auto found = totals_.try_emplace(lowered_).first;
      last = &found->second;
      lastExtension = found->first;
    }
    Sums& sums = *last;
    sums.bytes += entry.size;
    ++sums.files;
    // The -1 tells a type not yet met in this listing from one whose files so far are empty, so
    // each type enters `listed_` once even when its sum stays 0.
    if (sums.listed < 0) {
      sums.listed = 0;
      listed_.push_back(&sums);
    }
    sums.listed += entry.size;
  }
  for (Sums* sums : listed_) {
    Directories& directories = directoriesOf(*sums);
    // The path string is built only for a directory that passes this check.
    if (directories.Admits(directoryPrefix, {}, sums->listed)) {
      directories.Offer(DirectoryShare{std::string(directoryPrefix), sums->listed});
    }
    // Back to -1, or the next listing would add to this sum and never enter the type in `listed_`.
    sums->listed = -1;
  }
  listed_.clear();
}

void FileTypeTotals::Add(const TypeTotal& total, std::span<const DirectoryShare> directories) {
  // The extension is used as the key unchanged, so the caller must pass it lower-case.
  Sums& sums = totals_[total.Extension];
  sums.bytes += total.Bytes;
  sums.files += total.Files;
  if (directories.empty()) return;
  Directories& ranking = directoriesOf(sums);
  for (const auto& directory : directories) ranking.Offer(directory);
}

void FileTypeTotals::Merge(const FileTypeTotals& other) {
  for (const auto& [extension, sums] : other.totals_) {
    const auto directories = sums.directories ? sums.directories->Sorted() : std::vector<DirectoryShare>{};
    Add(TypeTotal{extension, sums.bytes, sums.files}, directories);
  }
}

std::vector<TypeTotal> FileTypeTotals::LargestFirst() const {
  std::vector<TypeTotal> list;
  list.reserve(totals_.size());
  for (const auto& [extension, sums] : totals_) list.push_back(TypeTotal{extension, sums.bytes, sums.files});
  // Extensions are unique keys, so the last comparison settles every tie and the map's iteration
  // order never shows in the result.
  std::sort(list.begin(), list.end(), [](const TypeTotal& a, const TypeTotal& b) {
    if (a.Bytes != b.Bytes) return a.Bytes > b.Bytes;
    if (a.Files != b.Files) return a.Files > b.Files;
    return a.Extension < b.Extension;
  });
  return list;
}

std::vector<DirectoryShare> FileTypeTotals::DirectoriesOf(std::string_view extension) const {
  auto found = totals_.find(std::string(extension));
  if (found == totals_.end() || !found->second.directories) return {};
  return found->second.directories->Sorted();
}

void LargestFiles::Offer(LargeFile file) {
  // A null directory makes `Name` carry the whole path.
  offer(Kept{nullptr, std::move(file.Path), file.Size, file.Modified, file.Identity});
}

void LargestFiles::Offer(PathTrail& directory, std::string_view name, std::int64_t size, std::int64_t modified,
                         const std::optional<platform::EntryIdentity>& identity) {
  if (kept_.Capacity() == 0) return;
  if (const Kept* last = kept_.Last()) {
    // Size alone turns away smaller files. Only a tie in size needs a path, and the last file's
    // path is then built once and reused until the ranking changes.
    if (size < last->Size) return;
    if (size == last->Size) {
      if (!lastPathCurrent_) {
        lastPath_ = PathOf(last->Directory.get(), last->Name);
        lastPathCurrent_ = true;
      }
      if (!JoinedPathBefore(directory.Prefix(), name, lastPath_)) return;
    }
  }
  // The directory's piece is asked for only here, after the cut, so rejected files cause none to
  // be made or held.
  offer(Kept{directory.Piece(), std::string(name), size, modified, identity});
}

void LargestFiles::offer(Kept kept) {
  // A file taken in may change which one ranks last, so the cached path can no longer be relied
  // on.
  if (kept_.Offer(std::move(kept))) lastPathCurrent_ = false;
}

void LargestFiles::Merge(LargestFiles&& other) {
  kept_.Merge(std::move(other.kept_));
  lastPathCurrent_ = false;
}

std::vector<LargeFile> LargestFiles::Sorted() const {
  // The files are ranked anew with their full paths, in a ranking of the same capacity, and
  // `kept_` is left as it was.
  Ranking<LargeFile> files(kept_.Capacity());
  for (const Kept& kept : kept_.Items()) {
    files.Offer(LargeFile{PathOf(kept.Directory.get(), kept.Name), kept.Size, kept.Modified, kept.Identity});
  }
  return files.Sorted();
}

// Finds the nearest piece both paths share by pointer, then compares the text below it. Paths from
// separate trails may share none; both climbs then end at null and the whole paths are compared.
bool LargestFiles::ByWholePath::operator()(const Kept& a, const Kept& b) {
  if (a.Directory == b.Directory) return a.Name < b.Name;
  // The pieces below the one both paths end up in, nearest first.
  const auto links = [](const PathPiece* piece) { return piece != nullptr ? piece->links : 0; };
  const PathPiece* x = a.Directory.get();
  const PathPiece* y = b.Directory.get();
  belowA_.clear();
  belowB_.clear();
  // The longer chain climbs first until both have equally many links; from there they step
  // together and meet at the shared piece.
  for (; links(x) > links(y); x = x->parent.get()) belowA_.push_back(x);
  for (; links(y) > links(x); y = y->parent.get()) belowB_.push_back(y);
  for (; x != y; x = x->parent.get(), y = y->parent.get()) {
    belowA_.push_back(x);
    belowB_.push_back(y);
  }
  // The pieces were collected nearest first, hence the reverse order. Whole strings are compared
  // because piece boundaries need not line up: below a shared "/r/", "a/b/f" sorts after "a.txt",
  // as '.' comes before '/'.
  const auto join = [](const std::vector<const PathPiece*>& below, std::string_view name, std::string& path) {
    path.clear();
    for (auto piece = below.rbegin(); piece != below.rend(); ++piece) path.append((*piece)->text);
    path.append(name);
  };
  join(belowA_, a.Name, pathA_);
  join(belowB_, b.Name, pathB_);
  return pathA_ < pathB_;
}

void FileStatistics::AddListing(PathTrail& directory, const platform::DirectoryListing& listing) {
  for (const auto& entry : listing.Entries()) {
    if (entry.type == platform::EntryType::Directory || !entry.hasInfo) continue;
    Largest.Offer(directory, listing.Name(entry), entry.size, entry.modified, entry.identity);
  }
  Types.AddListing(directory.Prefix(), listing);
}

void FileStatistics::AddListing(std::string_view directoryPrefix, const platform::DirectoryListing& listing) {
  // The trail lasts only for this call, but files kept from it share ownership of their
  // directory's piece, which therefore outlives it.
  PathTrail directory{std::string(directoryPrefix)};
  AddListing(directory, listing);
}

}  // namespace diskanalyzer
