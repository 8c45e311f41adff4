// Which way a drive is measured: its file table when its volume opens and the
// reader succeeds, else the walk, and what the completion status says of it.

#include "driveanalysis/DriveAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>

#include "SyntheticVolume.h"
#include "TempDir.h"
#include "diskanalyzer/AnalysisText.h"

namespace {

using diskanalyzer::AnalysisSource;
using ntfstest::RecordWriter;

// A tree on disk whose walk gives 5 bytes, and a volume whose file table gives 7.
class DriveAnalysisTest : public ::testing::Test {
 protected:
  // The one run puts the table in 64 clusters from cluster 16, which at the image's 512-byte
  // clusters is 32768 bytes, or 32 records of 1024. Record 20 therefore has a place in it.
  DriveAnalysisTest() : volume_({{64, 16}}) {
    folder_.WriteFile("a/b.txt", "12345");
    volume_.Put(
        20,
        RecordWriter().StandardInformation(0).FileName(5, 5, u"seven.txt").ResidentData(7).Finish(20, 1, true, false));
    // Taken after the last Put, since the image is a separate buffer that later records would not
    // reach.
    image_ = volume_.Image();
  }

  // An opener that gives the synthetic volume, or `bytes` in its place, with
  // the sizes the system reports for it.
  driveanalysis::VolumeOpener Opener(std::span<const std::byte> bytes,
                                     std::optional<ntfs::ReportedSizes> sizes = std::nullopt) const {
    // The lambda copies the span, not the bytes under it, so the buffer must outlive each call of
    // the opener. The path it is given is ignored: the volume opens whatever folder is analyzed.
    return [bytes, sizes](const std::string&) {
      platform::NtfsVolumeOpening opening;
      opening.ntfsDriveRoot = true;
      opening.source = std::make_unique<ntfstest::MemorySource>(bytes, true, sizes);
      return opening;
    };
  }

  struct Run {
    platform::Result<std::unique_ptr<diskanalyzer::DirInfo>> result;
    AnalysisSource source;
  };
  // Runs one analysis of the folder with the given opener. AnalyzeDrive reports its way through
  // control.source, which points at a local here, so the value is read only after the call has
  // returned.
  Run Analyze(const driveanalysis::VolumeOpener& opener, const std::atomic<bool>* stop = nullptr) {
    auto source = AnalysisSource::Walk;
    diskanalyzer::AnalysisControl control;
    control.source = &source;
    control.stop = stop;
    auto result = driveanalysis::AnalyzeDrive(folder_.path(), 255, {}, control, nullptr, opener);
    return {std::move(result), source};
  }

  testsupport::TempDir folder_;
  ntfstest::SyntheticVolume volume_;
  std::vector<std::byte> image_;
};

// The sizes tell the two ways apart: 7 can come only from the volume's record, 5 only from the
// file on disk. The path is the folder's in both.
TEST_F(DriveAnalysisTest, ReadsTheFileTableWhenTheVolumeOpensAndWalksOtherwise) {
  // 64 KiB of zeros, with no NTFS signature in the boot sector. It is declared before the cases
  // because their openers keep a span of it.
  const std::vector<std::byte> notAVolume(64 * 1024);
  struct Case {
    const char* name;
    driveanalysis::VolumeOpener opener;
    std::int64_t size;
    AnalysisSource source;
  };
  const Case cases[] = {
      {"the volume opens", Opener(image_), 7, AnalysisSource::FileTable},
      {"the system reports the boot sector's sizes", Opener(image_, ntfs::ReportedSizes{512, 1024}), 7,
       AnalysisSource::FileTable},
      {"the system reports another cluster size", Opener(image_, ntfs::ReportedSizes{4096, 1024}), 5,
       AnalysisSource::Walk},
      {"the system reports another record size", Opener(image_, ntfs::ReportedSizes{512, 4096}), 5,
       AnalysisSource::Walk},
      {"the reader fails on the volume's bytes", Opener(notAVolume), 5, AnalysisSource::Walk},
      {"an NTFS drive that cannot be opened",
       [](const std::string&) {
         // No source, yet an NTFS drive's root: this pair is what sets WalkWithoutElevation apart
         // from the plain Walk of the next case, where both are unset.
         return platform::NtfsVolumeOpening{nullptr, true};
       },
       5, AnalysisSource::WalkWithoutElevation},
      {"no NTFS drive", [](const std::string&) { return platform::NtfsVolumeOpening{}; }, 5, AnalysisSource::Walk},
      // A temporary folder is no drive's root, on any system.
      {"the system's own opener", platform::OpenNtfsVolume, 5, AnalysisSource::Walk},
  };
  for (const Case& c : cases) {
    auto run = Analyze(c.opener);
    // An assertion, not an expectation, because the lines below take the result's value.
    ASSERT_TRUE(run.result.ok()) << c.name;
    EXPECT_EQ(run.result.value()->Size, c.size) << c.name;
    EXPECT_EQ(run.result.value()->Path, folder_.path()) << c.name;
    EXPECT_EQ(run.source, c.source) << c.name;
  }
}

// The flag is already set when the analysis starts, so the outcome does not hang on timing. The
// analysis must end as cancelled and not fall back to the folder's 5 bytes.
TEST_F(DriveAnalysisTest, AStopDuringTheFileTablesAnalysisIsNotFollowedByAWalk) {
  const std::atomic<bool> stop{true};
  auto run = Analyze(Opener(image_), &stop);
  ASSERT_FALSE(run.result.ok());
  EXPECT_TRUE(run.result.error().IsCancelled());
}

TEST(AnalysisSourceNoteTest, NamesTheFileTableAndHintsAtElevationOnlyWhereItHelps) {
  EXPECT_EQ(diskanalyzer::FormatSourceNote(AnalysisSource::FileTable), "; read from the file table");
  // Only a piece of the hint is looked for, so its wording may change, while the other two notes
  // are compared whole.
  EXPECT_NE(diskanalyzer::FormatSourceNote(AnalysisSource::WalkWithoutElevation).find("-elev"), std::string::npos);
  EXPECT_EQ(diskanalyzer::FormatSourceNote(AnalysisSource::Walk), "");
}

}  // namespace
