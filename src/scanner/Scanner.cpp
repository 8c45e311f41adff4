/*
 * Scans the configured locations for matching files and later removes what was found. Scan passes
 * one result and one set of file identities through scanDirectory for each location, which keeps
 * the opened directory in the result and gives each file the index of its directory. RemoveFiles
 * goes back through those open directories rather than through paths, so it needs the result of an
 * earlier Scan with its locations intact. Failures of single locations or files are collected as
 * messages and the work goes on.
 */
#include "scanner/Scanner.h"

#include <optional>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace scanner {
Scanner::Scanner(const config::Config& scanConfig, ProgressCallback progressCallback)
    : scanConfig(scanConfig), progressCallback(std::move(progressCallback)) {}

Scanner NewScanner(const config::Config& scanConfig, ProgressCallback progressCallback) {
  return Scanner(scanConfig, std::move(progressCallback));
}

ScanResult Scanner::Scan() {
  ScanResult result;
  // Shared by all locations, so that a file reached through two of them is counted once.
  std::set<platform::FileIdentity> listed;
  for (const auto& location : scanConfig.ScanPaths) {
    if (stopRequested()) {
      result.Stopped = true;
      break;
    }
    if (location.NotATemporaryDirectory) {
      progressCallback("Skipped: " + location.Path + " is not a temporary directory");
      continue;
    }
    progressCallback("Scanning: " + location.Path + " (" + location.Pattern + ")");
    auto status = platform::GetFileStatus(location.Path);
    // Only a missing path is settled here; after any other status error scanDirectory still tries
    // to open the location and reports what goes wrong.
    if (!status && status.error().IsNotFound()) {
      progressCallback("Path does not exist: " + location.Path);
      continue;
    }
    if (auto error = scanDirectory(location, result, listed)) {
      result.Errors.push_back("Error scanning " + location.Path + ": " + error->Message());
    }
  }
  result.TotalCount = static_cast<std::int64_t>(result.Files.size());
  progressCallback(std::string(result.Stopped ? "\nScan stopped" : "\nScan complete") + ": Found " +
                   std::to_string(result.TotalCount) + " files, total size: " + formatSize(result.TotalSize));
  return result;
}

// Errors are returned only before the location or its files are added, so a location that fails
// leaves no partial entries in `result`.
platform::MaybeError Scanner::scanDirectory(const config::ScanPath& scanPath, ScanResult& result,
                                            std::set<platform::FileIdentity>& listed) {
  const std::string& path = scanPath.Path;
  const std::string& pattern = scanPath.Pattern;
  // Listed through the handle its identity comes from, so both belong to one directory.
  auto directory = OpenLocation(scanPath);
  if (!directory) return directory.error();
  // A protected folder is a skip, not an error, and gets no place in `Locations`.
  if (directory.value().IsProtectedFolder()) {
    progressCallback("Skipped: " + path + " is a protected folder");
    return std::nullopt;
  }
  auto listing = directory.value().List();
  if (!listing) return listing.error();
  // Taken before the push, this is the index the new location will have. It can differ from the
  // position in ScanPaths: if the first path is skipped, the second gets index 0.
  const std::size_t location = result.Locations.size();
  result.Locations.push_back(ScannedLocation{path, std::move(directory).value()});

  for (const auto& entry : listing.value()) {
    // Links and junctions are not directories here: they are matched by name.
    if (entry.type == platform::EntryType::Directory) continue;
    auto matched = matchPattern(entry.name, pattern);
    if (!matched || !matched.value()) continue;
    std::string fullPath = platform::JoinPath(path, entry.name);
    // Checked after the name, so entries that do not match the pattern cause no error messages.
    if (entry.infoError) {
      result.Errors.push_back("Error getting info for " + fullPath + ": " + entry.infoError->Message());
      continue;
    }
    // Only files and links are junk: sockets, FIFOs and device nodes belong to running programs.
    if (entry.type == platform::EntryType::Other) continue;
    // Already listed through another location naming the same directory.
    if (entry.identity && !listed.insert(*entry.identity).second) continue;
    result.Files.push_back(FileInfo{std::move(fullPath), entry.size, location, entry});
    result.TotalSize += entry.size;
    // `fullPath` has been moved from by now, so the path is read back from the stored entry.
    progressCallback("Found: " + result.Files.back().Path + " (" + formatSize(entry.size) + ")");
  }
  return std::nullopt;
}

platform::Result<platform::OpenedDirectory> OpenLocation(const config::ScanPath& location,
                                                         platform::MissingDirectories missing) {
  const auto links =
      location.OwnDirectoryOnly ? platform::LocationLinks::OwnDirectoryOnly : platform::LocationLinks::Trusted;
  return platform::OpenedDirectory::OpenLocation(location.Path, links, missing);
}

RemoveResult Scanner::RemoveFiles(const ScanResult& scanned) {
  RemoveResult result;
  progressCallback("\nRemoving files...");
  for (const auto& file : scanned.Files) {
    // Asked between files, so a removal that has begun is finished and counted before the loop
    // stops.
    if (stopRequested()) {
      result.Stopped = true;
      break;
    }
    progressCallback("Removing: " + file.Path);
    // The result comes from the caller, so its index is checked first; one out of range becomes an
    // ordinary failure of that file instead of a read past the vector.
    auto removed = file.Location < scanned.Locations.size()
                       ? scanned.Locations[file.Location].Directory.RemoveListed(file.Listed)
                       : platform::Result<std::int64_t>(platform::Error("the directory was not listed by this scan"));
    // Must come before the general failure branch, which would otherwise report a changed file as
    // a failed removal.
    if (!removed && removed.error().Kind() == platform::ErrorKind::Changed) {
      const std::string changed = file.Path + ": changed since the scan, left in place";
      result.Errors.push_back(changed);
      progressCallback("  ERROR: " + changed);
      continue;
    }
    if (!removed) {
      result.Errors.push_back("Failed to remove " + file.Path + ": " + removed.error().Message());
      progressCallback("  ERROR: " + removed.error().Message());
      continue;
    }
    ++result.RemovedCount;
    // Adds the size that the removal returned, not the one seen at scan time, so the total may
    // differ from the scan's.
    result.FreedSize += removed.value();
  }
  progressCallback(std::string(result.Stopped ? "\nRemoval stopped" : "\nRemoval complete") + ": Removed " +
                   std::to_string(result.RemovedCount) + " files, freed " + formatSize(result.FreedSize));
  if (!result.Errors.empty()) {
    progressCallback("Encountered " + std::to_string(result.Errors.size()) + " errors during removal");
  }
  return result;
}

}  // namespace scanner
