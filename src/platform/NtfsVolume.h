#pragma once

// Direct reads of a local NTFS drive's sectors, for reading its file table
// whole instead of listing its directories. Windows opens the volume (\\.\X:),
// which only an elevated process may do; elsewhere no drive is opened.

#include <memory>
#include <string>

#include "ntfs/ByteSource.h"

namespace platform {

struct NtfsVolumeOpening {
  // Reads the volume's bytes at any offset and of any length; null when the
  // volume could not be opened.
  std::unique_ptr<ntfs::ByteSource> source;
  // Whether `root` is the root of a local NTFS drive, opened or not: false
  // when its volume opens but does not answer as NTFS (as under Wine), since
  // administrator rights would not let the reader read it either.
  bool ntfsDriveRoot = false;
};

// The volume whose root is `root` ("C:\"), when that is a local NTFS drive
// that this process may read directly.
NtfsVolumeOpening OpenNtfsVolume(const std::string& root);

}  // namespace platform
