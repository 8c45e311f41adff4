/*
 * Checks which mount points are picked out of text in the format of Linux's mountinfo.
 */
#include <gtest/gtest.h>

#include "platform/posix/MountInfo.h"

namespace {

// The proc, nfs4 and tmpfs lines have no source under /dev and drop out. "/" is left out too,
// /mnt/z appears once despite two lines, and /data lacks its source field.
TEST(MountInfo, KeepsLocalBlockDevicesSortedOnceWithEscapesDecoded) {
  const char* text =
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "40 28 8:17 / /mnt/z rw shared:5 master:1 - xfs /dev/sdb1 rw\n"
      "41 28 0:44 /@home /home rw,relatime shared:2 - btrfs /dev/mapper/main rw\n"
      "42 28 0:45 / /srv/nfs rw - nfs4 server:/export rw\n"
      "43 28 0:46 / /mnt/My\\040Disk rw - vfat /dev/sdc1 rw\n"
      "44 28 8:17 / /mnt/z rw - xfs /dev/sdb1 rw\n"
      "45 28 0:47 / /run/user/0 rw - tmpfs tmpfs rw\n"
      "broken line\n"
      "46 28 8:18 / /data rw - ext4\n";
  EXPECT_EQ(platform::posix::LocalBlockDeviceMountPoints(text),
            (std::vector<std::string>{"/home", "/mnt/My Disk", "/mnt/z"}));
  EXPECT_TRUE(platform::posix::LocalBlockDeviceMountPoints("").empty());
}

}  // namespace
