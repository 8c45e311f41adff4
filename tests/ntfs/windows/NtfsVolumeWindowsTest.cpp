// The volume opener against the system's own drives. Only Wine's answers are
// known here: its C: says it is NTFS and its volume opens, but it answers no
// FSCTL_GET_NTFS_VOLUME_DATA. A real Windows drive answers (elevated) or
// refuses the open (not elevated), which only a real machine can show.

#include <gtest/gtest.h>

#include "DirectoryLink.h"
#include "platform/NtfsVolume.h"

namespace {

TEST(NtfsVolumeWindowsTest, AVolumeThatDoesNotAnswerAsNtfsIsNotReadAndElevationIsNotHinted) {
  if (!testsupport::RunningUnderWine()) GTEST_SKIP() << "what a real drive answers depends on the machine";
  const platform::NtfsVolumeOpening opening = platform::OpenNtfsVolume("C:\\");
  EXPECT_EQ(opening.source, nullptr);
  EXPECT_FALSE(opening.ntfsDriveRoot);
}

}  // namespace
