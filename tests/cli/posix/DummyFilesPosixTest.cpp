// Dummy files of a location whose way passes a link that another user
// planted in a shared sticky directory: neither the files nor the missing
// directories are made where the link leads. Setting a link's owner takes
// root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "OrdinaryUser.h"
#include "TempDir.h"
#include "cli/Cli.h"

namespace fs = std::filesystem;

namespace {

// Every path below `root`, relative to it.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(CreateDummyFiles, NothingIsMadeThroughALinkAnotherUserPlantedOnTheWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting another user's link takes root";
  testsupport::TempDir dir;
  dir.WriteFile("secret/keep.txt", "kept");
  dir.MakeDirectory("shared");
  ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
  fs::create_directory_symlink(dir / "secret", dir / "shared/planted");
  ASSERT_EQ(::lchown((dir / "shared/planted").c_str(), testsupport::kNobody, testsupport::kNobody), 0);

  for (const bool ownDirectoryOnly : {true, false}) {
    cli::createDummyFiles({{dir / "shared/planted/made/temp22", "*", false, ownDirectoryOnly}});
    EXPECT_EQ(Tree(dir / "secret"), std::vector<std::string>{"keep.txt"}) << ownDirectoryOnly;
  }
}

}  // namespace
