// The simulation's dummy files go only into the directory that the scan
// would list, made relative to it as held open: never through a link the
// scan would refuse.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "cli/Cli.h"
#include "platform/OpenedDirectory.h"

namespace {

// The entries of `path` as a listing names them; empty when it cannot be listed.
std::vector<platform::DirectoryEntry> Listing(const std::string& path) {
  auto directory = platform::OpenedDirectory::Open(path);
  if (!directory) return {};
  auto listing = directory.value().List();
  return listing ? listing.value() : std::vector<platform::DirectoryEntry>{};
}

TEST(CreateDummyFiles, FillsItsOwnDirectoryButNeverALinksTarget) {
  testsupport::TempDir dir;
  dir.WriteFile("target/keep.txt", "kept");
  testsupport::DirectoryLink link(dir / "planted", dir / "target");
  if (!link.failure().empty()) GTEST_SKIP() << "no link here: " << link.failure();

  // Both fixed names, as the simulation has them: one made afresh with its
  // parent, one a link (this user's own) where a directory must be.
  cli::createDummyFiles({{dir / "made/fresh", "*", false, true}, {dir / "planted", "*", false, true}});

  const auto made = Listing(dir / "made/fresh");
  ASSERT_EQ(made.size(), 100u);
  EXPECT_EQ(made.front().name, "dummy_000.tmp");
  EXPECT_EQ(made.back().name, "dummy_099.tmp");
  for (const auto& entry : made) EXPECT_EQ(entry.size, 4) << entry.name;
  const auto target = Listing(dir / "target");
  ASSERT_EQ(target.size(), 1u);
  EXPECT_EQ(target.front().name, "keep.txt");
}

}  // namespace
