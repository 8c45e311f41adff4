/*
 * Saves files with WriteFileAtomically in a temporary directory and checks the returned error, the
 * target's contents and often the directory's entries, where a forgotten temporary file would
 * show. The caller's function produces the contents through the writer it is handed, and an error
 * it returns makes the save fail. A MaybeError that tests true is a failure. The last test reads
 * files back through ReadRegularFile, which hands its callback a reader in the same manner.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileText.h"
#include "TempDir.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;
using platform::FileWriter;
using platform::MaybeError;

namespace {

// Writes `text` in two pieces.
MaybeError Write(const FileWriter& write, std::string_view text) {
  // An empty text gives two empty writes, so the empty file goes the same way as the others.
  if (auto error = write(text.substr(0, text.size() / 2))) return error;
  return write(text.substr(text.size() / 2));
}

TEST(WriteFileAtomically, CreatesOrReplacesTheFileAndLeavesNothingElse) {
  testsupport::TempDir dir;
  const std::string file = dir / "cache.json";
  // The same file three times: created, replaced by something longer, then by nothing. Any rest of
  // the earlier contents would show in the comparison.
  for (const char* text : {"first contents", "second, longer contents", ""}) {
    auto error = platform::WriteFileAtomically(file, [&](const FileWriter& write) { return Write(write, text); });
    ASSERT_FALSE(error) << error->Message();
    EXPECT_EQ(testsupport::ReadFileText(file), text);
    EXPECT_EQ(testsupport::EntryNames(dir.path()), std::vector<std::string>{"cache.json"});
  }
}

// A save that fails midway, as when it is killed or the disk fills: the old
// file stays byte for byte, and the half-written new one goes.
TEST(WriteFileAtomically, AFailureMidwayKeepsTheOldFile) {
  testsupport::TempDir dir;
  dir.WriteFile("cache.json", "old contents");
  const std::string file = dir / "cache.json";
  auto error = platform::WriteFileAtomically(file, [](const FileWriter& write) -> MaybeError {
    // This write is expected to succeed, so the failure comes after 200000 bytes were handed over.
    // The message check below tells the two errors apart.
    if (auto failed = write(std::string(200000, 'n'))) return failed;
    return platform::Error("stopped midway");
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), "stopped midway");
  EXPECT_EQ(testsupport::ReadFileText(file), "old contents");
  EXPECT_EQ(testsupport::EntryNames(dir.path()), std::vector<std::string>{"cache.json"});
}

TEST(WriteFileAtomically, FailuresOfTheSystemAreReportedAndChangeNothing) {
  testsupport::TempDir dir;
  // Makes the target's own name a directory that is not empty, which a file cannot replace.
  dir.MakeDirectory("cache.json/inside");
  const auto produce = [](const FileWriter& write) { return write("new"); };

  // Windows refuses a rename over a directory as it refuses one over a file
  // held open, so it tries again: without waiting here.
  auto overDirectory = platform::WriteFileAtomically(dir / "cache.json", produce, [] {});
  ASSERT_TRUE(overDirectory);
  EXPECT_NE(overDirectory->Message().find("cache.json"), std::string::npos) << overDirectory->Message();
  EXPECT_TRUE(fs::is_directory(dir / "cache.json/inside"));
  // The new contents were written before the rename was refused, so their temporary file must be
  // gone too.
  EXPECT_EQ(testsupport::EntryNames(dir.path()), std::vector<std::string>{"cache.json"});

  // The parent directory does not exist, so there is no place for a temporary file either.
  auto noDirectory = platform::WriteFileAtomically(dir / "missing/cache.json", produce);
  ASSERT_TRUE(noDirectory);
  EXPECT_NE(noDirectory->Message().find("cache.json"), std::string::npos) << noDirectory->Message();
}

TEST(WriteFileAtomically, RemovesWhatAKilledSaveOfTheSameFileLeftBehind) {
  testsupport::TempDir dir;
  dir.WriteFile("cache.json", "old");
  // Leftovers are known by their name: a dot, the target's name, then ".tmp-". The first two
  // match, the second even with nothing after the dash; the others belong to another target or
  // lack the dot.
  dir.WriteFile(platform::NewTemporaryName("cache.json"), "half of a killed save");
  dir.WriteFile(".cache.json.tmp-", "also one");
  dir.WriteFile(platform::NewTemporaryName("other.json"), "another file's");
  dir.WriteFile("cache.json.tmp-1", "not the pattern");

  ASSERT_FALSE(platform::WriteFileAtomically(dir / "cache.json", [](const FileWriter& write) { return write("new"); }));
  EXPECT_EQ(testsupport::ReadFileText(dir / "cache.json"), "new");
  const auto names = testsupport::EntryNames(dir.path());
  // Stops here if the count is wrong, since the names are indexed below. They are expected in byte
  // order, with '.' before 'c'.
  ASSERT_EQ(names.size(), 3u);
  // Only the start is compared, as the rest of the name comes from NewTemporaryName.
  EXPECT_EQ(names[0].rfind(".other.json.tmp-", 0), 0u) << names[0];
  EXPECT_EQ(names[1], "cache.json");
  EXPECT_EQ(names[2], "cache.json.tmp-1");
}

// Another save that starts while one is writing must not take its new file
// for abandoned; the later rename wins.
TEST(WriteFileAtomically, LeavesTheFileOfASaveInProgressAlone) {
  testsupport::TempDir dir;
  const std::string file = dir / "cache.json";
  MaybeError inner;
  auto outer = platform::WriteFileAtomically(file, [&](const FileWriter& write) -> MaybeError {
    if (auto error = write("outer ")) return error;
    // A whole save of the same file between the outer save's two writes. If it removed the outer
    // temporary file as a leftover, the outer rename would have nothing to move.
    inner = platform::WriteFileAtomically(file, [](const FileWriter& innerWrite) { return innerWrite("inner"); });
    if (inner) return inner;
    // The inner save is already in place while the outer one has still to finish.
    EXPECT_EQ(testsupport::ReadFileText(file), "inner");
    return write("save");
  });
  EXPECT_FALSE(inner) << inner->Message();
  ASSERT_FALSE(outer) << outer->Message();
  EXPECT_EQ(testsupport::ReadFileText(file), "outer save");
  EXPECT_EQ(testsupport::EntryNames(dir.path()), std::vector<std::string>{"cache.json"});
}

// All that the reader gives, read in pieces of `piece` bytes.
platform::MaybeError ReadAll(const std::string& path, std::string& text, std::size_t piece = 3) {
  return platform::ReadRegularFile(path, [&](const platform::FileReader& read) {
    std::vector<char> buffer(piece);
    for (;;) {
      auto count = read(buffer);
      // A count of 0 is the end of the file.
      if (!count.ok() || count.value() == 0) return;
      // Only the bytes read are appended, since a piece may be short: "contents" has 8 bytes and
      // cannot fill three pieces of 3.
      text.append(buffer.data(), count.value());
    }
  });
}

TEST(ReadRegularFile, ReadsAFileAndRefusesADirectory) {
  testsupport::TempDir dir;
  dir.WriteFile("file", "contents");
  dir.MakeDirectory("directory");

  std::string text;
  auto error = ReadAll(dir / "file", text);
  ASSERT_FALSE(error) << error->Message();
  EXPECT_EQ(text, "contents");

  auto directory = ReadAll(dir / "directory", text);
  ASSERT_TRUE(directory);
  // Only the start is fixed; the system's own wording follows the colon.
  EXPECT_EQ(directory->Message().rfind("open " + dir / "directory" + ": ", 0), 0u) << directory->Message();
  auto missing = ReadAll(dir / "missing", text);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->IsNotFound());
  // ReadAll appends, so unchanged text shows that neither failed call delivered any bytes.
  EXPECT_EQ(text, "contents");
}

}  // namespace
