// The reader against the walk of the same volume mounted through ntfs-3g:
// images made at test time, once per program, and compared whole.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "NtfsImage.h"
#include "TempDir.h"
#include "diskanalyzer/AnalysisStore.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/Cache.h"
#include "diskanalyzer/StatisticsFile.h"
#include "ntfs/FileRecord.h"
#include "ntfs/FileTable.h"
#include "ntfs/ImageSource.h"
#include "ntfs/VolumeAnalysis.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, std::size_t size, char fill = 'x') {
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void SetAttribute(const fs::path& path, const char* name, const std::string& value) {
  ASSERT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << name << " on " << path;
}

// The cases the reader must agree with the walk on, written through ntfs-3g.
void FillVolume(const fs::path& root) {
  // Enough entries in one directory for an index allocation of several blocks.
  static const char* const kExtensions[] = {".txt", ".log", ".DAT", ".bin", ""};
  fs::create_directory(root / "many");
  for (int i = 0; i < 10000; ++i) {
    WriteFile(root / "many" / ("f" + std::to_string(i) + kExtensions[i % 5]), i % 10 == 0 ? i % 97 + 1 : 0);
  }
  // Hard links: two names, and 300, more than one record holds (an attribute list).
  fs::create_directories(root / "links" / "names");
  WriteFile(root / "links" / "target.dat", 1000);
  fs::create_hard_link(root / "links" / "target.dat", root / "links" / "two.dat");
  WriteFile(root / "links" / "hundreds.bin", 3000);
  for (int i = 1; i < 300; ++i) {
    fs::create_hard_link(root / "links" / "hundreds.bin",
                         root / "links" / "names" / ("n" + std::to_string(i) + ".bin"));
  }
  // Deeper than the analysis's depth limit.
  fs::path level = root / "chain";
  for (int i = 0; i < 300; ++i) {
    level /= "level" + std::to_string(i);
    fs::create_directories(level);
    WriteFile(level / "f.txt", i % 5);
  }
  // Named streams are not the file's size.
  WriteFile(root / "streamed.txt", 10);
  SetAttribute(root / "streamed.txt", "user.extra", std::string(5000, 's'));
  // Sparse: a large size on few clusters.
  {
    std::ofstream(root / "sparse.img", std::ios::binary).seekp(1 << 20) << "end";
    fs::resize_file(root / "sparse.img", 40 << 20);
  }
  // Compressed: new files in a directory marked so.
  fs::create_directory(root / "packed");
  SetAttribute(root / "packed", "system.ntfs_attrib_be", std::string("\x00\x00\x08\x10", 4));
  WriteFile(root / "packed" / "text.txt", 200000, 'c');
  // Deleted files and a deleted directory leave records not in use.
  fs::create_directories(root / "gone" / "away");
  for (int i = 0; i < 40; ++i) WriteFile(root / "gone" / ("g" + std::to_string(i)), 100);
  for (int i = 0; i < 40; i += 2) fs::remove(root / "gone" / ("g" + std::to_string(i)));
  WriteFile(root / "gone" / "away" / "x", 50);
  fs::remove_all(root / "gone" / "away");
  // Names: the longest, a surrogate pair, and a long name with a DOS alias beside it.
  WriteFile(root / (std::string(251, 'n') + ".txt"), 7);
  WriteFile(root / "\xF0\x9F\x98\x80 smile.txt", 9);
  fs::create_directory(root / "\xC3\x9Cn\xC3\xAF");
  WriteFile(root / "\xC3\x9Cn\xC3\xAF" / "A long file name.text", 11);
  SetAttribute(root / "\xC3\x9Cn\xC3\xAF" / "A long file name.text", "system.ntfs_dos_name", "ALONGF~1.TEX");
  fs::create_directory(root / "empty");
  WriteFile(root / "zero", 0);
}

// A reparse point's stored bytes: its tag, then `data`.
std::string ReparseData(std::uint32_t tag, const std::string& data) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &tag, 4);
  const auto length = static_cast<std::uint16_t>(data.size());
  std::memcpy(bytes.data() + 4, &length, 2);
  return bytes + data;
}

// A substitute and a print name as a link's reparse data holds them, UTF-16.
std::string LinkNames(const std::u16string& substitute, const std::u16string& print, bool symbolicLink) {
  const auto field = [](std::size_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  };
  std::string names =
      field(0) + field(substitute.size() * 2) + field(substitute.size() * 2 + 2) + field(print.size() * 2);
  if (symbolicLink) names += std::string(4, '\0');  // flags: an absolute target
  for (const auto& text : {substitute, print}) {
    for (char16_t unit : text) names += field(unit);
    names += field(0);
  }
  return names;
}

// Reparse points: a junction and a symbolic link (name surrogates, links to
// the walk) and a directory with another tag (a directory like any).
void FillLinks(const fs::path& root) {
  fs::create_directories(root / "target");
  WriteFile(root / "target" / "t", 6);
  fs::create_directories(root / "junction");
  WriteFile(root / "junction" / "inside", 4);
  SetAttribute(root / "junction", "system.ntfs_reparse_data",
               ReparseData(0xA0000003, LinkNames(u"\\??\\C:\\target", u"C:\\target", false)));
  WriteFile(root / "symlink", 0);
  SetAttribute(root / "symlink", "system.ntfs_reparse_data",
               ReparseData(0xA000000C, LinkNames(u"\\??\\C:\\target\\t", u"C:\\target\\t", true)));
  fs::create_directories(root / "cloud");
  WriteFile(root / "cloud" / "f", 7);
  SetAttribute(root / "cloud", "system.ntfs_reparse_data", ReparseData(0x9000001A, std::string(16, 'g')));
}

struct Analysis {
  std::unique_ptr<diskanalyzer::DirInfo> root;
  diskanalyzer::FileStatistics statistics;
  ntfs::ReaderCounts counts;
};

class NtfsImageTest : public ::testing::Test {
 protected:
  // The image is made once per build tree, under a lock, since ctest runs
  // every test in a process of its own and may run several at once; bump
  // kImageVersion whenever FillVolume changes.
  static constexpr int kImageVersion = 1;

  static void SetUpTestSuite() {
    if (auto reason = ntfstest::ImagesUnavailable()) {
      skipReason_ = *reason;
      return;
    }
    scratch_ = new testsupport::TempDir();
    fs::create_directory(MountPoint());
    fs::create_directories(TARNWICK_NTFS_IMAGES);
    skipReason_ = PrepareImage(Image(), 96, FillVolume);
    if (skipReason_.empty()) skipReason_ = PrepareImage(LinkImage(), 8, FillLinks);
  }
  // Makes `image` unless an earlier run did; empty on success, else why not.
  static std::string PrepareImage(const std::string& image, int megabytes, void (*fill)(const fs::path&)) {
    const int lock = ::open((image + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return "cannot lock " + image;
    std::string failure;
    if (!fs::exists(image)) {
      failure = ntfstest::MakeImage(image + ".new", megabytes);
      if (failure.empty()) {
        ntfstest::Mount mount(image + ".new", MountPoint(), "compression");
        failure = mount.Failure();
        if (failure.empty()) fill(MountPoint());
        if (::testing::Test::HasFatalFailure()) failure = "cannot fill " + image;
      }
      if (failure.empty()) fs::rename(image + ".new", image);
    }
    ::close(lock);
    return failure;
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  }

  static std::string Image() {
    return std::string(TARNWICK_NTFS_IMAGES) + "/volume-" + std::to_string(kImageVersion) + ".img";
  }
  static std::string LinkImage() {
    return std::string(TARNWICK_NTFS_IMAGES) + "/links-" + std::to_string(kImageVersion) + ".img";
  }
  static std::string MountPoint() { return *scratch_ / "mnt"; }

  // The image's analysis from its file table, rooted where the walk sees it mounted.
  static Analysis Read(const std::string& image) {
    Analysis analysis;
    auto source = ntfs::ImageSource::Open(image);
    EXPECT_TRUE(source.ok());
    if (!source) return analysis;
    auto read = ntfs::AnalyzeVolume(source.value(), MountPoint(), 255, {}, {}, &analysis.statistics);
    EXPECT_TRUE(read.ok()) << (read ? "" : read.error().Message());
    if (!read) return analysis;
    analysis.root = std::move(read.value().Root);
    analysis.counts = read.value().Counts;
    return analysis;
  }

  static Analysis Walk(const std::string& image) {
    Analysis analysis;
    ntfstest::Mount mount(image, MountPoint(), "ro");
    EXPECT_EQ(mount.Failure(), "");
    auto walked = diskanalyzer::AnalyzeDisk(MountPoint(), 255, {}, {}, &analysis.statistics);
    EXPECT_TRUE(walked.ok()) << (walked ? "" : walked.error().Message());
    if (walked) analysis.root = std::move(walked.value());
    return analysis;
  }

  // The cache file and the statistics file of an analysis, as saved.
  static std::pair<std::string, std::string> Saved(const Analysis& analysis, const std::string& name) {
    const std::string cache = *scratch_ / (name + ".json");
    const auto when = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
    const diskanalyzer::AnalysisStore store(cache, MountPoint());
    EXPECT_EQ(store.Save(analysis.root.get(), analysis.statistics, when), std::nullopt);
    return {ReadFile(store.CacheFile()), ReadFile(store.StatisticsFile())};
  }

  static std::uint64_t RecordNumber(const std::string& relative) {
    ntfstest::Mount mount(Image(), MountPoint(), "ro");
    struct stat status {};
    EXPECT_EQ(::lstat((MountPoint() + "/" + relative).c_str(), &status), 0) << relative;
    return status.st_ino;  // ntfs-3g gives a file's record number as its inode
  }

  // A copy of the image with `change` made to the stored bytes of the record
  // of `relative`, whose fixups are applied in `applied` for finding fields.
  static std::string ChangedCopy(
      const std::string& relative, const std::string& name,
      const std::function<void(std::vector<std::byte>& stored, std::vector<std::byte>& applied)>& change) {
    const std::uint64_t number = RecordNumber(relative);
    const std::string copy = *scratch_ / name;
    fs::copy_file(Image(), copy, fs::copy_options::overwrite_existing);
    auto source = ntfs::ImageSource::Open(copy);
    auto offset = ntfs::RecordOffset(source.value(), number);
    EXPECT_TRUE(offset.ok());
    std::vector<std::byte> stored(1024);
    EXPECT_TRUE(source.value().Read(offset.value(), stored));
    std::vector<std::byte> applied = stored;
    EXPECT_TRUE(ntfs::ApplyFixups(applied));
    change(stored, applied);
    std::fstream file(copy, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset.value()));
    file.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    return copy;
  }

  static inline testsupport::TempDir* scratch_ = nullptr;
  static inline std::string skipReason_;
};

const diskanalyzer::DirInfo* Find(const diskanalyzer::DirInfo& root, const std::string& path) {
  if (root.Path == path) return &root;
  for (const auto& child : root.Children) {
    if (path.rfind(child->Path, 0) == 0) return Find(*child, path);
  }
  return nullptr;
}

TEST_F(NtfsImageTest, CacheAndStatisticsEqualTheWalksOfTheMountedVolume) {
  const Analysis read = Read(Image());
  Analysis walked = Walk(Image());
  ASSERT_TRUE(read.root && walked.root);
  // The file table's reader does not record the files' identities: the walk's are left out.
  std::vector<diskanalyzer::LargeFile> walkedFiles = walked.statistics.Largest.Sorted();
  for (auto& file : walkedFiles) file.Identity.reset();
  walked.statistics.Largest = diskanalyzer::LargestFiles(walked.statistics.Largest.Capacity());
  for (auto& file : walkedFiles) walked.statistics.Largest.Offer(std::move(file));
  EXPECT_EQ(read.counts.damagedRecords, 0);
  EXPECT_EQ(read.counts.unplacedNames, 0);
  EXPECT_EQ(read.counts.unreachableDirectories, 0);
  const auto [readCache, readStatistics] = Saved(read, "read");
  const auto [walkedCache, walkedStatistics] = Saved(walked, "walked");
  EXPECT_EQ(readCache, walkedCache);
  EXPECT_EQ(readStatistics, walkedStatistics);
  // The cases are there to be compared: each name of the 300, the sparse size, the chain cut at 255.
  EXPECT_EQ(Find(*read.root, MountPoint() + "/links/names")->Size, 299 * 3000);
  EXPECT_EQ(Find(*read.root, MountPoint() + "/links")->Size, 300 * 3000 + 2 * 1000);
  EXPECT_GE(read.root->Size, std::int64_t{40} << 20);
  // Space on disk: the sparse file's few clusters, and the 299 later names of one file counted with its first.
  EXPECT_LT(read.root->OnDisk, std::int64_t{20} << 20);
  EXPECT_LT(Find(*read.root, MountPoint() + "/links/names")->OnDisk, 299 * 512);
  EXPECT_GE(Find(*read.root, MountPoint() + "/links")->OnDisk, 4096);
}

TEST_F(NtfsImageTest, NameSurrogatesAreLinksNotEnteredAndOtherReparsePointsWhatTheyAre) {
  const Analysis read = Read(LinkImage());
  ASSERT_TRUE(read.root);
  ASSERT_EQ(read.root->Children.size(), 2u);
  EXPECT_EQ(read.root->Children[0]->Path, MountPoint() + "/cloud");
  EXPECT_EQ(read.root->Children[0]->Size, 7);
  EXPECT_EQ(read.root->Children[1]->Path, MountPoint() + "/target");
  EXPECT_EQ(read.root->Size, 13);  // neither the junction's file nor any size for the links
  std::vector<std::string> files;
  for (const auto& file : read.statistics.Largest.Sorted()) files.push_back(file.Path);
  EXPECT_EQ(files, (std::vector<std::string>{MountPoint() + "/cloud/f", MountPoint() + "/target/t",
                                             MountPoint() + "/junction", MountPoint() + "/symlink"}));
}

TEST_F(NtfsImageTest, TornRecordIsCountedAndCostsOnlyItsFile) {
  const std::string copy = ChangedCopy("links/target.dat", "torn.img", [](auto& stored, auto&) {
    stored[1022] ^= std::byte{0xFF};  // the second stride's check no longer matches: a torn write
  });
  const Analysis original = Read(Image());
  const Analysis torn = Read(copy);
  ASSERT_TRUE(torn.root);
  EXPECT_EQ(torn.counts.damagedRecords, 1);
  // Both names of the file go; its neighbours in the same read stay.
  EXPECT_EQ(torn.root->Size, original.root->Size - 2000);
  EXPECT_EQ(Find(*torn.root, MountPoint() + "/links")->Size, 300 * 3000);
}

TEST_F(NtfsImageTest, WrongParentSequenceCutsTheDirectoryOffAndCountsIt) {
  // The directory's name points at its parent as an older use of that record.
  const std::string copy = ChangedCopy("packed", "parent.img", [](auto& stored, auto& applied) {
    ntfs::ParsedRecord parsed;
    std::vector<std::byte> scratch = stored;
    ntfs::ParseRecord(scratch, ntfs::ReadLittle<std::uint32_t>(applied, 0x2C), parsed);
    ASSERT_EQ(parsed.names.size(), 1u);
    const std::size_t sequenceAt = parsed.names[0].offset - 0x42 + 6;
    ASSERT_NE(sequenceAt % 512, 510u);
    stored[sequenceAt] ^= std::byte{0x01};
  });
  const Analysis original = Read(Image());
  const Analysis changed = Read(copy);
  ASSERT_TRUE(changed.root);
  EXPECT_EQ(changed.counts.unplacedNames, 1);
  EXPECT_EQ(changed.counts.unreachableDirectories, 1);
  EXPECT_EQ(Find(*changed.root, MountPoint() + "/packed"), nullptr);
  EXPECT_EQ(changed.root->Size, original.root->Size - 200000);
}

}  // namespace
