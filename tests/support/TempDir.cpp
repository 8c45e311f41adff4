/*
 * Makes a uniquely named directory, fills it by relative path and takes it down again depth first.
 * Names go through FromUtf8 where std::filesystem is called, while the platform layer is handed
 * the text as it is. Creating and filling throw on failure; the teardown runs in a destructor, so
 * it ignores errors and removes what it can.
 */
#include "TempDir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/OpenedDirectory.h"
#include "platform/Path.h"

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// The char8_t text makes fs::path read the bytes as UTF-8; from a plain std::string Windows would
// read them in its code page.
fs::path FromUtf8(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }

// Removes a tree through the platform layer, whose listing reports links as
// links: a link is removed as itself and never entered. (std::filesystem
// cannot tell a Windows directory link from a directory.)
void RemoveTree(const std::string& path) {
  // Gives back access a test may have taken away.
  std::error_code ignored;
  // Listing a directory and removing its entries take the owner's bits, so they come back before
  // Open.
  fs::permissions(FromUtf8(path), fs::perms::owner_all, fs::perm_options::add, ignored);
  if (auto directory = platform::OpenedDirectory::Open(path)) {
    if (auto listing = directory.value().List()) {
      for (const auto& entry : listing.value()) {
        std::string child = platform::JoinPath(path, entry.name);
        if (entry.type == platform::EntryType::Directory) {
          RemoveTree(child);
        } else {
          platform::RemoveEntry(child);
        }
      }
    }
  }
  // Last, because a directory must be empty before it can go.
  platform::RemoveEntry(path);
}

}  // namespace

TempDir::TempDir() {
  // Shared by all objects of the process, so two made within one clock tick still get different
  // names.
  static std::atomic<int> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string base = platform::TempDirectory();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        platform::JoinPath(base, "tarnwick-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code error;
    // Yields false for a name that already exists, and the next attempt then takes a new counter
    // value.
    if (fs::create_directory(FromUtf8(candidate), error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory in " + base);
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::operator/(const std::string& relative) const { return platform::JoinPath(path_, relative); }

void TempDir::WriteFile(const std::string& relative, const std::string& contents) const {
  std::string file = *this / relative;
  if (auto error = platform::CreateDirectories(platform::JoinPath(file, "..")))
    throw std::runtime_error(error->Message());
  if (auto error = platform::WriteWholeFile(file, contents)) throw std::runtime_error(error->Message());
}

void TempDir::MakeDirectory(const std::string& relative) const {
  if (auto error = platform::CreateDirectories(*this / relative)) throw std::runtime_error(error->Message());
}

}  // namespace testsupport
