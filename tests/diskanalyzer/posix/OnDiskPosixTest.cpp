// The space on disk that an analysis finds, against du's independent count
// of the same tree: directories' own blocks, sparse files as allocated, links
// as themselves and each file once however many names it has.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "HardLinkTree.h"
#include "TempDir.h"
#include "ThreadCountComparison.h"
#include "diskanalyzer/Analyzer.h"

namespace fs = std::filesystem;
using diskanalyzer::AnalyzeDisk;
using diskanalyzer::DirInfo;

namespace {

// `du -s -B1 -x PATH`: bytes allocated below PATH, on its file system, each inode once.
std::int64_t DiskUsage(const std::string& path) {
  // -B1 makes du print bytes, so the result compares with OnDisk without rounding to larger units.
  const std::string command = "du -s -B1 -x '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  long long bytes = -1;
  if (std::fscanf(pipe, "%lld", &bytes) != 1) bytes = -1;
  // A du that exits with an error gives -1 even if it printed a number, since its total may then
  // be partial.
  return ::pclose(pipe) == 0 ? bytes : -1;
}

std::int64_t Allocated(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return -1;
  // st_blocks counts units of 512 bytes, whatever the file system's own block size is. lstat above
  // measures a link itself, not its target.
  return static_cast<std::int64_t>(info.st_blocks) * 512;
}

void Link(const testsupport::TempDir& dir, const std::string& from, const std::string& to) {
  ASSERT_EQ(::link((dir / from).c_str(), (dir / to).c_str()), 0) << to;
}

// One tree to measure: `build` fills a fresh, empty directory, which is then analyzed down to
// `maxDepth`.
struct Case {
  const char* name;
  int maxDepth;
  std::function<void(const testsupport::TempDir&)> build;
};

const Case kCases[] = {
    {"hard links in one directory", 255,
     [](const testsupport::TempDir& dir) {
       dir.WriteFile("d/one", std::string(20000, 'a'));
       Link(dir, "d/one", "d/two");
       Link(dir, "d/one", "d/three");
     }},
    {"hard links across directories, one below the depth limit", 2,
     [](const testsupport::TempDir& dir) {
       dir.WriteFile("a/big", std::string(50000, 'b'));
       // With a limit of 2, the name in b/c/d/e lies below the deepest directory that gets a node,
       // yet it must still be recognized as the same file as a/big, or the root would count its
       // 50,000 bytes again.
       dir.MakeDirectory("b/c/d/e");
       Link(dir, "a/big", "b/big");
       Link(dir, "a/big", "b/c/d/e/big");
       Link(dir, "a/big", "z-top-level");
     }},
    {"a sparse file", 255,
     [](const testsupport::TempDir& dir) {
       dir.MakeDirectory("images");
       const int fd = ::open((dir / "images/sparse.img").c_str(), O_CREAT | O_WRONLY, 0644);
       ASSERT_GE(fd, 0);
       // Four bytes at 1 MiB, then a length of 16 GiB: the file system allocates next to nothing,
       // so counting by length would miss du's figure by far. The shift needs a 64-bit operand, as
       // 1 << 34 does not fit an int.
       ASSERT_EQ(::pwrite(fd, "data", 4, 1 << 20), 4);
       ASSERT_EQ(::ftruncate(fd, std::int64_t{1} << 34), 0);
       ::close(fd);
     }},
    {"links, an empty directory and an empty file", 255,
     [](const testsupport::TempDir& dir) {
       dir.WriteFile("target", std::string(9000, 't'));
       dir.MakeDirectory("empty");
       dir.WriteFile("nothing", "");
       fs::create_symlink(std::string(300, 'x'), dir / "long-link");  // a link with a block of its own
       fs::create_symlink("target", dir / "short-link");
       fs::create_directory_symlink(dir / "empty", dir / "dir-link");
     }},
    {"a directory of 5,000 files", 255,
     [](const testsupport::TempDir& dir) {
       for (int i = 0; i < 5000; ++i) {
         // Only multiples of seven get contents, 715 of the 5,000 files; the long names make the
         // directory itself take up space that has to be counted.
         dir.WriteFile("wide/a-rather-long-name-for-a-file-" + std::to_string(i), i % 7 == 0 ? "seven" : "");
       }
       // File 7 is one of those with contents, so counting it under both names could show in the
       // total.
       Link(dir, "wide/a-rather-long-name-for-a-file-7", "wide-link");
     }},
};

TEST(OnDiskPosix, TheRootsSpaceOnDiskIsWhatDuCounts) {
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    testsupport::TempDir dir;
    test.build(dir);
    // du measures once, before the analyses, and both thread counts are held to that figure. The
    // check for more than 0 also stops on the -1 of a failed du.
    const std::int64_t expected = DiskUsage(dir.path());
    ASSERT_GT(expected, 0);
    for (int threads : {1, 3}) {
      SCOPED_TRACE(threads);
      diskanalyzer::AnalysisControl control;
      control.threads = threads;
      auto result = AnalyzeDisk(dir.path(), test.maxDepth, {}, control);
      ASSERT_TRUE(result.ok()) << result.error().Message();
      EXPECT_EQ(result.value()->OnDisk, expected);
    }
  }
}

// The name first in byte order of the paths keeps a file's space, whichever
// thread meets which name first.
TEST(OnDiskPosix, AHardLinkedFileCountsInTheDirectoryOfItsFirstName) {
  auto tree = testsupport::AnalyzeHardLinkTree();
  ASSERT_EQ(tree->failure, "");
  const testsupport::TempDir& dir = tree->dir;
  const std::int64_t file = Allocated(dir / "b/file");
  ASSERT_GT(file, 0);
  EXPECT_EQ(tree->a->OnDisk, DiskUsage(dir / "a"));
  // Each du run starts afresh and counts the shared file in the directory it is given. The
  // analysis has already given that space to `a`, so the other directories come out smaller by
  // exactly one `file`, `c` included, although `d` lies within it.
  EXPECT_EQ(tree->b->OnDisk, DiskUsage(dir / "b") - file);
  EXPECT_EQ(tree->c->OnDisk, DiskUsage(dir / "c") - file);
  EXPECT_EQ(tree->d->OnDisk, DiskUsage(dir / "c/d") - file);
  // Size still counts every name.
  EXPECT_EQ(tree->root->Size, 3 * 40000 + 2);

  testsupport::AnalysisOutcome oneThread;
  EXPECT_EQ(testsupport::DifferenceFromOneThread(dir.path(), 255, oneThread, {2, 4}), "");
  // Makes sure that the compared cache text contains the space on disk; otherwise the comparison
  // between thread counts could pass without covering it.
  EXPECT_NE(oneThread.cache.find("\"on_disk\""), std::string::npos);
}

TEST(OnDiskPosix, UsrIsCountedAsDuCountsIt) {
  if (!fs::is_directory("/usr")) GTEST_SKIP() << "no /usr";
  auto result = AnalyzeDisk("/usr", 255);
  ASSERT_TRUE(result.ok()) << result.error().Message();
  // Both counts read the live tree one after the other, so they agree only while nothing below
  // /usr changes in between.
  EXPECT_EQ(result.value()->OnDisk, DiskUsage("/usr"));
}

}  // namespace
