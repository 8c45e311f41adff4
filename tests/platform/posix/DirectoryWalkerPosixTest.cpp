/*
 * Checks that a directory walk refuses to cross into a file system mounted below its root. The
 * mounts are made in a child process, which walks and returns its findings as one string; the
 * parent then skips or compares that text.
 */
#include <gtest/gtest.h>

#include <string>

#include "ForkedChild.h"
#include "TempDir.h"
#include "platform/DirectoryReader.h"

namespace {

TEST(PosixDirectoryWalker, StaysOnTheRootsFileSystem) {
  testsupport::TempDir dir;
  dir.MakeDirectory("root/bound");
  dir.MakeDirectory("root/plain");
  dir.MakeDirectory("root/tmpfs");
  dir.MakeDirectory("elsewhere");

  // Mounted in a child with a mount namespace of its own.
  const std::string output = testsupport::RunInChild([&]() -> std::string {
    const std::string why =
        testsupport::MountInPrivateNamespace(dir / "elsewhere", dir / "root/bound", dir / "root/tmpfs");
    // The string is the child's way to report back, so a prefix tells the parent to skip where
    // mounting is impossible.
    if (!why.empty()) return "skip: " + why;
    platform::DirectoryWalker walker(dir / "root");
    if (walker.EnterRoot()) return "cannot enter the root";
    std::string lines;
    for (const char* name : {"bound", "plain", "tmpfs"}) {
      auto error = walker.Enter(name);
      const bool otherFileSystem = error && error->Kind() == platform::ErrorKind::OtherFileSystem;
      // The error's kind is folded into the text, so a wrong kind fails the parent's comparison
      // too.
      lines += error ? error->Message() + (otherFileSystem ? "\n" : " (of another kind)\n") : std::string("entered\n");
      // Leaves after a successful Enter alone; a refused one has not moved the walker from the
      // root.
      if (!error) walker.Leave();
    }
    // Rooted at a mount point, the walk stays on the mounted file system.
    dir.MakeDirectory("root/tmpfs/sub");
    platform::DirectoryWalker inside(dir / "root/tmpfs");
    if (inside.EnterRoot() || inside.Enter("sub")) return lines + "cannot walk a mounted file system";
    return lines;
  });
  if (output.rfind("skip: ", 0) == 0) GTEST_SKIP() << output;
  EXPECT_EQ(output, "open " + (dir / "root/bound") + ": on another file system, not entered\n" + "entered\n" + "open " +
                        (dir / "root/tmpfs") + ": on another file system, not entered\n");
}

}  // namespace
