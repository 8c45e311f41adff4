#include "scanner/Scanner.h"

#include <utility>

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace scanner {
namespace {

// Removes one path, clearing its read-only state for a second try. The
// error reported is always the first one: it says why the file resisted.
platform::MaybeError forceRemove(const std::string& path) {
  auto firstError = platform::RemoveEntry(path);
  if (!firstError) return std::nullopt;
  if (platform::MakeWritable(path)) return firstError;
  if (!platform::RemoveEntry(path)) return std::nullopt;
  return firstError;
}

}  // namespace

Scanner::Scanner(const config::Config& scanConfig, ProgressCallback progressCallback)
    : scanConfig(scanConfig), progressCallback(std::move(progressCallback)) {}

Scanner NewScanner(const config::Config& scanConfig, ProgressCallback progressCallback) {
  return Scanner(scanConfig, std::move(progressCallback));
}

ScanResult Scanner::Scan() {
  ScanResult result;
  for (const auto& location : scanConfig.ScanPaths) {
    progressCallback("Scanning: " + location.Path + " (" + location.Pattern + ")");
    auto status = platform::GetFileStatus(location.Path);
    if (!status && status.error().IsNotFound()) {
      progressCallback("Path does not exist: " + location.Path);
      continue;
    }
    if (auto error = scanDirectory(location.Path, location.Pattern, result)) {
      result.Errors.push_back("Error scanning " + location.Path + ": " + error->Message());
    }
  }
  result.TotalCount = static_cast<std::int64_t>(result.Files.size());
  progressCallback("\nScan complete: Found " + std::to_string(result.TotalCount) +
                   " files, total size: " + formatSize(result.TotalSize));
  return result;
}

platform::MaybeError Scanner::scanDirectory(const std::string& path, const std::string& pattern,
                                            ScanResult& result) {
  auto listing = platform::ListDirectory(path);
  if (!listing) return listing.error();
  for (const auto& entry : listing.value()) {
    // Links and junctions are not directories here: they are matched by name.
    if (entry.type == platform::EntryType::Directory) continue;
    auto matched = matchPattern(entry.name, pattern);
    if (!matched || !matched.value()) continue;
    std::string fullPath = platform::JoinPath(path, entry.name);
    if (entry.infoError) {
      result.Errors.push_back("Error getting info for " + fullPath + ": " + entry.infoError->Message());
      continue;
    }
    result.Files.push_back(FileInfo{std::move(fullPath), entry.size});
    result.TotalSize += entry.size;
    progressCallback("Found: " + result.Files.back().Path + " (" + formatSize(entry.size) + ")");
  }
  return std::nullopt;
}

RemoveResult Scanner::RemoveFiles(const ScanResult& scanned) {
  RemoveResult result;
  progressCallback("\nRemoving files...");
  for (const auto& file : scanned.Files) {
    progressCallback("Removing: " + file.Path);
    if (auto error = forceRemove(file.Path)) {
      result.Errors.push_back("Failed to remove " + file.Path + ": " + error->Message());
      progressCallback("  ERROR: " + error->Message());
      continue;
    }
    ++result.RemovedCount;
    result.FreedSize += file.Size;
  }
  progressCallback("\nRemoval complete: Removed " + std::to_string(result.RemovedCount) + " files, freed " +
                   formatSize(result.FreedSize));
  if (!result.Errors.empty()) {
    progressCallback("Encountered " + std::to_string(result.Errors.size()) + " errors during removal");
  }
  return result;
}

}  // namespace scanner
