// The reader on volumes written in memory: the format's corners that images
// made by mkntfs and ntfs-3g seldom or never show.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "SyntheticVolume.h"
#include "ntfs/DataRuns.h"
#include "ntfs/FileRecord.h"
#include "ntfs/FileTable.h"
#include "ntfs/VolumeAnalysis.h"

namespace {

using ntfstest::MappingPairs;
using ntfstest::RecordWriter;
using ntfstest::SyntheticVolume;

// Takes ints so that the cases can use plain literals. std::byte has no implicit conversion from
// int, hence the cast, which keeps the low eight bits.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> bytes;
  for (int value : values) bytes.push_back(static_cast<std::byte>(value));
  return bytes;
}

// Each case gives the pairs as stored bytes. In a header byte the low half is the width of the
// length field and the high half the width of the offset field, so 0x21 is followed by one length
// byte and two offset bytes. 0x21 08 10 00 is thus 8 clusters from cluster 0x10, and the final 0
// ends the list.
TEST(DataRunsTest, DecodesRunsAndRefusesDamage) {
  struct Case {
    const char* name;
    std::vector<std::byte> pairs;
    bool ok;
    std::vector<ntfs::Run> runs;
  };
  // Offsets are signed and count from the previous run that has clusters, not from the hole: 20,
  // then 0xFE = -2, gives 18. A header without offset bytes (0x01) is a hole. The run past the
  // volume starts at 0x0FF8 = 4088 and takes 16 clusters, up to 4104 of 4096; the one before its
  // start has -1 as its first offset.
  const Case cases[] = {
      {"one run", Bytes({0x21, 0x08, 0x10, 0x00, 0x00}), true, {{8, 0x10}}},
      {"a hole between runs, the second relative to the first",
       Bytes({0x11, 4, 20, 0x01, 2, 0x11, 3, 0xFE, 0}),
       true,
       {{4, 20}, {2, std::nullopt}, {3, 18}}},
      {"no terminator", Bytes({0x11, 4, 20}), false, {}},
      {"a length field wider than eight bytes", Bytes({0x19, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}), false, {}},
      {"a run past the volume", Bytes({0x21, 0x10, 0xF8, 0x0F, 0}), false, {}},
      {"a run before the volume's start", Bytes({0x11, 1, 0xFF, 0}), false, {}},
      {"a zero length", Bytes({0x11, 0, 5, 0}), false, {}},
  };
  for (const Case& c : cases) {
    std::vector<ntfs::Run> runs;
    EXPECT_EQ(ntfs::DecodeRuns(c.pairs, 4096, runs), c.ok) << c.name;
    // After a refusal only the return value counts; what `runs` then holds is not checked.
    if (!c.ok) continue;
    // An ASSERT, because the loop below indexes both vectors by the same count.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].clusters, c.runs[i].clusters) << c.name;
      EXPECT_EQ(runs[i].firstCluster, c.runs[i].firstCluster) << c.name;
    }
  }
}

TEST(FileRecordTest, TakesNamesAndSizeAndRefusesDamage) {
  // The time is the NTFS count of 100 ns units at the start of 1970 plus one day, so the parsed
  // Unix time must be 86400. The named stream comes before the unnamed one, so a parser that took
  // the first data attribute would report 100 and not 33.
  auto record = RecordWriter()
                    .StandardInformation(116444736000000000 + 10'000'000 * 86400LL)
                    .FileName(5, 5, u"Long name.txt", 1)
                    .FileName(5, 5, u"LONGNA~1.TXT", 2)
                    .ResidentData(100, u"stream")
                    .ResidentData(33)
                    .Finish(40, 3, true, false);
  ntfs::ParsedRecord parsed;
  // Parsing gets a copy, so `record` keeps its stored bytes for the damage cases below. The names
  // are then read from the same buffer that was parsed.
  auto copy = record;
  ntfs::ParseRecord(copy, 40, parsed);
  ASSERT_EQ(parsed.state, ntfs::RecordState::InUse);
  EXPECT_EQ(parsed.sequence, 3);
  EXPECT_EQ(parsed.modified, 86400);
  EXPECT_EQ(parsed.dataSize, 33);      // the named stream is not the file's size
  ASSERT_EQ(parsed.names.size(), 1u);  // never the DOS alias
  EXPECT_EQ(ntfs::NameText(copy, parsed.names[0]), "Long name.txt");

  struct Damage {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
    ntfs::RecordState state;
  };
  // Offsets into the stored record. Byte 1022 is in the last two bytes of the second 512-byte
  // stride, which must hold the update sequence number. Attributes start at 0x38, where +5 is the
  // second byte of the length, so 0x40 adds 16384 to it. The file name follows 0x60 bytes of
  // standard information; after its 0x18-byte header, +0x40 is the name's length, and 0xF0 means
  // 240 characters, or 480 bytes.
  const Damage damages[] = {
      {"a torn second stride", 1022, 0x55, ntfs::RecordState::Damaged},
      {"an attribute longer than the record's used bytes", 0x38 + 5, 0x40, ntfs::RecordState::Damaged},
      {"a file name longer than its attribute", 0x38 + 0x60 + 0x18 + 0x40, 0xF0, ntfs::RecordState::Damaged},
      {"another record's number", 0x2C, 41, ntfs::RecordState::Damaged},
      {"not in use", 0x16, 0, ntfs::RecordState::NotInUse},
      {"not a record", 0, 'B', ntfs::RecordState::Damaged},
  };
  for (const Damage& damage : damages) {
    // A fresh copy for each case, so that just one byte differs from the good record.
    auto changed = record;
    changed[damage.offset] = static_cast<std::byte>(damage.value);
    ntfs::ParseRecord(changed, 40, parsed);
    EXPECT_EQ(parsed.state, damage.state) << damage.name;
  }
}

TEST(FileRecordTest, TakesSpaceOnDiskAsTheAttributeHeaderCarriesIt) {
  struct Case {
    const char* name;
    RecordWriter record;
    std::optional<std::int64_t> data;
    std::optional<std::int64_t> index;
  };
  // Compressed and sparse attributes have a longer header with one more size, and that one is the
  // space they take. With the flag set but no such field, the allocated size is the fallback. A
  // resident value reports its bare length here, 33; rounding to whole blocks shows up only in the
  // volume's analysis.
  const Case cases[] = {
      {"allocated clusters", RecordWriter().NonResidentSizes(0x80, u"", 0, 5000, 8192), 8192, std::nullopt},
      {"compressed: its compressed size", RecordWriter().NonResidentSizes(0x80, u"", 0x0001, 200000, 262144, 16384),
       16384, std::nullopt},
      {"sparse: its compressed size", RecordWriter().NonResidentSizes(0x80, u"", 0x8000, 40 << 20, 40 << 20, 4096),
       4096, std::nullopt},
      {"compressed without the field: allocated", RecordWriter().NonResidentSizes(0x80, u"", 0x0001, 100, 4096), 4096,
       std::nullopt},
      {"a named stream is not the file's", RecordWriter().NonResidentSizes(0x80, u"extra", 0, 5000, 8192), std::nullopt,
       std::nullopt},
      {"resident: its length", RecordWriter().ResidentData(33), 33, std::nullopt},
      {"a directory's index", RecordWriter().NonResidentSizes(0xA0, u"$I30", 0, 8192, 12288), std::nullopt, 12288},
      {"another index is not the directory's", RecordWriter().NonResidentSizes(0xA0, u"$SDH", 0, 8192, 12288),
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The case is const, so a copy takes the name. It is stored after the attribute under test,
    // which means the parser has to cope with types that are not in ascending order.
    auto record = RecordWriter(c.record).FileName(5, 5, u"f").Finish(40, 1, true, false);
    ntfs::ParsedRecord parsed;
    ntfs::ParseRecord(record, 40, parsed);
    ASSERT_EQ(parsed.state, ntfs::RecordState::InUse) << c.name;
    EXPECT_EQ(parsed.dataAllocated, c.data) << c.name;
    EXPECT_EQ(parsed.indexAllocated, c.index) << c.name;
  }
}

// A volume whose file table has two extents, the second far from the first.
class VolumeReaderTest : public ::testing::Test {
 protected:
  // 64 clusters of 512 bytes hold 32 records of 1024. Record 40 is the ninth of the second extent
  // and so lies at cluster 600 + 8 * 2 = 616.
  VolumeReaderTest() : volume_({{64, 16}, {64, 600}}) {}  // records 0-31, then 32-63

  // A `parentSequence` of 0 means the parent's current one, as noted in `sequences_`. A parent
  // whose sequence is not 1 must therefore be added before its children; passing a number makes a
  // reference to another use of the parent's record.
  void Directory(std::uint32_t number, std::uint32_t parent, const std::u16string& name, std::uint16_t sequence = 1,
                 std::uint16_t parentSequence = 0) {
    volume_.Put(number, RecordWriter()
                            .StandardInformation(0)
                            .FileName(parent, parentSequence ? parentSequence : SequenceOf(parent), name)
                            .Finish(number, sequence, true, true));
    sequences_[number] = sequence;
  }
  void File(std::uint32_t number, std::uint32_t parent, const std::u16string& name, std::size_t size) {
    volume_.Put(number, RecordWriter()
                            .StandardInformation(0)
                            .FileName(parent, SequenceOf(parent), name)
                            .ResidentData(size)
                            .Finish(number, 1, true, false));
  }
  // A record not noted yet counts as sequence 1, the default of Directory(), so a child may name a
  // parent that is added later.
  std::uint16_t SequenceOf(std::uint32_t record) const {
    auto found = sequences_.find(record);
    return found == sequences_.end() ? 1 : found->second;
  }

  platform::Result<ntfs::VolumeAnalysis> Analyze(int maxDepth = 255, diskanalyzer::FileStatistics* statistics = nullptr,
                                                 const diskanalyzer::AnalysisControl& control = {}) {
    // The source only views these bytes, so the image is kept in the fixture and outlives it.
    image_ = volume_.Image();
    ntfstest::MemorySource source(image_);
    return ntfs::AnalyzeVolume(source, "R:", maxDepth, {}, control, statistics);
  }

  // Paths are joined as the platform joins them; shown here with '/'.
  static std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }
  // Writes a node as path=size, with its children in braces in the order they are stored, so one
  // string comparison checks paths, sums, nesting and order together. Files show up only in the
  // sums: a root with 16 bytes and two directories reads "R:=16{R:/a=5 R:/b=10}".
  static std::string Shape(const diskanalyzer::DirInfo& node) {
    std::string text = Slashed(node.Path) + "=" + std::to_string(node.Size);
    if (node.Children.empty()) return text;
    text += "{";
    for (const auto& child : node.Children) text += Shape(*child) + (&child == &node.Children.back() ? "" : " ");
    return text + "}";
  }

  SyntheticVolume volume_;
  // The root directory is record 5 with sequence 5, and the names placed in it must refer to it
  // so.
  std::map<std::uint32_t, std::uint16_t> sequences_{{5, 5}};
  std::vector<std::byte> image_;
};

TEST_F(VolumeReaderTest, MeasuresInTheWalksOrderFromRecordsInEitherExtent) {
  Directory(20, 5, u"b");
  File(21, 20, u"x", 10);
  Directory(40, 5, u"a");  // in the second extent
  File(41, 40, u"y", 5);
  Directory(42, 5, u"empty");
  File(22, 5, u"top", 1);
  // Would make the root 116 instead of 16 if it were counted.
  volume_.Put(3, RecordWriter().FileName(5, 5, u"$Volume").ResidentData(100).Finish(3, 3, true, false));
  auto analysis = Analyze();
  ASSERT_TRUE(analysis.ok()) << analysis.error().Message();
  // `a` comes before `b` although its record number is higher and it lies in the other extent: the
  // order follows the names. 16 is 10 + 5 plus the 1 byte of `top`, which lies in the root itself.
  EXPECT_EQ(Shape(*analysis.value().Root), "R:=16{R:/a=5 R:/b=10}");  // no metafile, no empty directory
  EXPECT_EQ(analysis.value().Counts.damagedRecords, 0);
}

TEST_F(VolumeReaderTest, MeasuresADirectoryBelowTheRootButNeverThroughALink) {
  Directory(20, 5, u"a");
  Directory(21, 20, u"b");
  File(22, 21, u"f", 3);
  File(23, 20, u"g", 4);
  volume_.Put(
      24,
      RecordWriter().StandardInformation(0).FileName(5, 5, u"j").ReparsePoint(0xA0000003).Finish(24, 1, true, true));
  image_ = volume_.Image();
  ntfstest::MemorySource source(image_);
  // The last argument names the directory to start from, one component each, while "R:/a" is the
  // path the result is to show. The sum is 3 from `b` and 4 from `g`.
  auto below = ntfs::AnalyzeVolume(source, "R:/a", 255, {}, {}, nullptr, {"a"});
  ASSERT_TRUE(below.ok());
  EXPECT_EQ(Shape(*below.value().Root), "R:/a=7{R:/a/b=3}");
  // A link as the starting point is an error, not an empty result, and so is a component that does
  // not exist.
  EXPECT_FALSE(ntfs::AnalyzeVolume(source, "R:/j", 255, {}, {}, nullptr, {"j"}).ok());
  EXPECT_FALSE(ntfs::AnalyzeVolume(source, "R:/x", 255, {}, {}, nullptr, {"a", "x"}).ok());
}

TEST_F(VolumeReaderTest, EachNameOfAFileCountsInSizeOnceOnDiskAndTheDepthLimitSumsBelowIt) {
  Directory(20, 5, u"d1");
  Directory(21, 20, u"d2");
  Directory(22, 21, u"d3");
  // One file of 7 bytes with two names, one three directories down and one in the root. Its size
  // counts under both, which makes the root 14.
  volume_.Put(30, RecordWriter()
                      .StandardInformation(0)
                      .FileName(22, 1, u"deep")
                      .FileName(5, 5, u"top")
                      .ResidentData(7)
                      .Finish(30, 1, true, false));
  diskanalyzer::FileStatistics statistics;
  // With a depth of 1, `d1` is the last level that gets a node; what lies in `d2` and `d3` is
  // still summed into it.
  auto analysis = Analyze(1, &statistics);
  ASSERT_TRUE(analysis.ok());
  EXPECT_EQ(Shape(*analysis.value().Root), "R:=14{R:/d1=7}");
  // On disk the file counts once, in whole blocks, under its name first in byte order below the limit.
  EXPECT_EQ(analysis.value().Root->OnDisk, 512);
  // "R:/d1/d2/d3/deep" sorts before "R:/top", so `d1` carries the block, and the root has it only
  // once through `d1`.
  EXPECT_EQ(analysis.value().Root->Children[0]->OnDisk, 512);
  std::vector<std::string> paths;
  for (const auto& file : statistics.Largest.Sorted()) paths.push_back(Slashed(file.Path));
  // The list of largest files has both names, with full paths even below the depth limit.
  EXPECT_EQ(paths, (std::vector<std::string>{"R:/d1/d2/d3/deep", "R:/top"}));
}

TEST_F(VolumeReaderTest, NamesInExtensionRecordsCountOnlyWhenTheBaseListsThem) {
  // The base keeps its data; its second name lies in an extension record that its list names.
  volume_.Put(30, RecordWriter()
                      .StandardInformation(0)
                      .AttributeList({{31, 2}})
                      .FileName(5, 5, u"one")
                      .ResidentData(9)
                      .Finish(30, 1, true, false));
  // Number and sequence agree with the entry {31, 2} of the base's list, and the reference points
  // back to record 30, sequence 1. Both directions match, so the name counts.
  volume_.Put(31, RecordWriter().FileName(5, 5, u"two").Finish(31, 2, true, false, ntfstest::Reference(30, 1)));
  // An extension record claiming a base that does not list it.
  volume_.Put(32, RecordWriter().FileName(5, 5, u"stray").Finish(32, 1, true, false, ntfstest::Reference(30, 1)));
  auto analysis = Analyze();
  ASSERT_TRUE(analysis.ok());
  // Two names of 9 bytes each. The stray name would make it 27; it is counted as unplaced instead.
  EXPECT_EQ(analysis.value().Root->Size, 18);
  EXPECT_EQ(analysis.value().Counts.unplacedNames, 1);
}

TEST_F(VolumeReaderTest, ParentsOfAnotherUseOrInALoopAreCountedNeverFollowed) {
  // Sequence 2 stands for a record that has been used again. `f` refers to that use and is placed.
  Directory(20, 5, u"kept", 2);
  File(21, 20, u"f", 3);
  // Names of an earlier use of record 20.
  Directory(22, 20, u"stale", 1, 1);
  File(23, 22, u"g", 4);
  // Two directories, each the other's parent.
  Directory(24, 25, u"loop1");
  // Record 25 was not noted when `loop1` was written, so `loop1` assumed sequence 1, which is what
  // this call gives it. Both references are valid, and only the loop keeps the two from the root.
  Directory(25, 24, u"loop2");
  File(26, 25, u"h", 5);
  auto analysis = Analyze();
  ASSERT_TRUE(analysis.ok());
  // Only `f` is reached. The 4 bytes of `g` and the 5 of `h` hang below directories that never
  // lead to the root, so the sum is 3 and not 12.
  EXPECT_EQ(Shape(*analysis.value().Root), "R:=3{R:/kept=3}");
  EXPECT_EQ(analysis.value().Counts.unplacedNames, 1);
  EXPECT_EQ(analysis.value().Counts.unreachableDirectories, 3);  // stale, loop1, loop2
}

// What decides is the tag's name surrogate bit, 0x20000000. It is set in 0xA0000003 and
// 0xA000000C, but not in 0x80000013, so the last file counts as an ordinary one despite its
// reparse point.
TEST_F(VolumeReaderTest, NameSurrogatesAreLinks) {
  volume_.Put(20, RecordWriter()
                      .StandardInformation(0)
                      .FileName(5, 5, u"junction")
                      .ReparsePoint(0xA0000003)
                      .Finish(20, 1, true, true));
  File(21, 20, u"inside", 4);
  volume_.Put(22, RecordWriter()
                      .StandardInformation(0)
                      .FileName(5, 5, u"link")
                      .ReparsePoint(0xA000000C)
                      .ResidentData(50)
                      .Finish(22, 1, true, false));
  volume_.Put(23, RecordWriter()
                      .StandardInformation(0)
                      .FileName(5, 5, u"deduplicated")
                      .ReparsePoint(0x80000013)
                      .ResidentData(60)
                      .Finish(23, 1, true, false));
  auto analysis = Analyze();
  ASSERT_TRUE(analysis.ok());
  // Only the deduplicated file: neither the link's own 50 bytes nor the 4 behind the junction are
  // added.
  EXPECT_EQ(analysis.value().Root->Size, 60);
  EXPECT_TRUE(analysis.value().Root->Children.empty());
}

TEST_F(VolumeReaderTest, TornRecordCostsOnlyItself) {
  File(20, 5, u"a", 1);
  File(21, 5, u"b", 2);
  File(22, 5, u"c", 4);
  auto image = volume_.Image();
  // Bytes 510 and 511 end the record's first stride and must match its update sequence number, so
  // one flipped bit is enough to make the record torn.
  image[volume_.RecordOffset(21) + 510] ^= std::byte{1};
  ntfstest::MemorySource source(image);
  auto analysis = ntfs::AnalyzeVolume(source, "R:", 255);
  ASSERT_TRUE(analysis.ok());
  // 1 + 4: the records on both sides of the torn one are still read.
  EXPECT_EQ(analysis.value().Root->Size, 5);
  EXPECT_EQ(analysis.value().Counts.damagedRecords, 1);
}

TEST_F(VolumeReaderTest, RefusesWhatIsNotAVolumeAndStopsOnRequest) {
  auto image = volume_.Image();
  // The boot sector has its "NTFS" signature from byte 3 on.
  image[3] = std::byte{'X'};
  ntfstest::MemorySource source(image);
  EXPECT_FALSE(ntfs::AnalyzeVolume(source, "R:", 255).ok());
  // 100 bytes do not even hold a whole boot sector.
  ntfstest::MemorySource shortSource(std::span<const std::byte>(image).first(100));
  EXPECT_FALSE(ntfs::AnalyzeVolume(shortSource, "R:", 255).ok());

  std::atomic<bool> stop{true};
  diskanalyzer::AnalysisControl control;
  control.stop = &stop;
  // Analyze() builds its own image without the change above, so the error can only come from the
  // flag, which is set before the reading starts.
  auto stopped = Analyze(255, nullptr, control);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().Kind(), platform::ErrorKind::Cancelled);
}

// `b`, read on several threads, is `a`, read on one.
void ExpectSameTable(const ntfs::FileTable& a, const ntfs::FileTable& b);

// A table of several read chunks, parsed on several threads, from a source
// read one thread at a time or concurrently: the same table as on one, names
// in the table's order, a base and its extension in different
// chunks joined, a torn record in the last chunk counted once.
TEST(FileTableTest, ReadsTheSameOnAnyNumberOfThreads) {
  // At 1024 bytes a record, a chunk holds 1024 records and the table needs nine. Record 100 is in
  // the first; 8500 and the torn 8700 are in the last.
  constexpr std::uint32_t kRecords = 9000;  // several chunks of the default 1 MiB
  // Two clusters a record, from cluster 16 on, with 48 clusters left over behind the table.
  SyntheticVolume volume({{kRecords * 2, 16}}, kRecords * 2 + 64);
  for (std::uint32_t number = 16; number < kRecords; ++number) {
    if (number == 100 || number == 8500) continue;
    volume.Put(number, RecordWriter()
                           .StandardInformation(0)
                           .FileName(5, 5,
                                     u"file " + std::u16string(1, char16_t(u'a' + number % 26)) +
                                         std::u16string(number % 7, u'\u00e9'))
                           .ResidentData(number % 100)
                           .Finish(number, 1, true, false));
  }
  // The base has no data of its own; its size can only come from the extension record, eight
  // chunks later.
  volume.Put(100, RecordWriter()
                      .StandardInformation(0)
                      .AttributeList({{8500, 3}})
                      .FileName(5, 5, u"base")
                      .Finish(100, 1, true, false));
  volume.Put(8500, RecordWriter()
                       .FileName(5, 5, u"second name")
                       .ResidentData(432)
                       .Finish(8500, 3, true, false, ntfstest::Reference(100, 1)));
  auto image = volume.Image();
  image[volume.RecordOffset(8700) + 510] ^= std::byte{1};
  ntfstest::MemorySource source(image);
  ntfstest::MemorySource concurrent(image, true);  // each thread's read in flight beside the others'

  // The table read on one thread is the reference for all the others.
  auto one = ntfs::ReadFileTable(source, 1);
  ASSERT_TRUE(one.ok());
  for (ntfs::ByteSource* several :
       {static_cast<ntfs::ByteSource*>(&source), static_cast<ntfs::ByteSource*>(&concurrent)}) {
    for (int threads : {2, 3, 4}) {
      SCOPED_TRACE(threads);
      auto read = ntfs::ReadFileTable(*several, threads);
      ASSERT_TRUE(read.ok());
      ExpectSameTable(one.value(), read.value());
    }
  }
}

void ExpectSameTable(const ntfs::FileTable& a, const ntfs::FileTable& b) {
  constexpr std::int64_t kRecords = 9000;
  // Every record slot of the table counts as read, including the torn one and those never written.
  EXPECT_EQ(a.recordsRead, kRecords);
  EXPECT_EQ(b.recordsRead, kRecords);
  EXPECT_EQ(a.counts.damagedRecords, 1);
  EXPECT_EQ(b.counts.damagedRecords, 1);
  // The size from record 8500 has to arrive at its base, record 100.
  EXPECT_EQ(a.entries[100].size, 432);
  EXPECT_EQ(b.entries[100].size, 432);
  ASSERT_EQ(a.names.size(), b.names.size());
  // $MFT's, the root's and every file's name, the torn record's left out and the base's two names both kept.
  EXPECT_EQ(a.names.size(), 2 + kRecords - 16 - 2 - 1 + 2);
  // Compared index by index, so names in another order fail even if the set is the same.
  for (std::size_t i = 0; i < a.names.size(); ++i) {
    ASSERT_EQ(a.names[i].owner, b.names[i].owner) << i;
    ASSERT_EQ(a.Text(a.names[i]), b.Text(b.names[i])) << i;
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    ASSERT_EQ(a.entries[i].kind, b.entries[i].kind) << i;
    ASSERT_EQ(a.entries[i].size, b.entries[i].size) << i;
    ASSERT_EQ(a.entries[i].allocated, b.entries[i].allocated) << i;
  }
  // The chunks' texts are joined at the right offsets.
  const auto last =
      std::find_if(b.names.begin(), b.names.end(), [](const ntfs::TableName& n) { return n.owner == 8999; });
  ASSERT_NE(last, b.names.end());
  // For record 8999 this is 'a' + 3 = 'd', followed by 8999 % 7 = 4 accented letters, 14 bytes in
  // all.
  std::string expected = "file " + std::string(1, static_cast<char>('a' + 8999 % 26));
  for (int i = 0; i < 8999 % 7; ++i) expected += "\xc3\xa9";
  EXPECT_EQ(b.Text(*last), expected);
}

}  // namespace
