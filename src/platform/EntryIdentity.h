#pragma once

#include <compare>
#include <cstdint>

namespace platform {

// Names one entry on this machine for as long as it exists. POSIX: device,
// inode and birth time, which tells a new file from a removed one whose inode
// number it got; Windows: volume serial number and 128-bit file ID.
struct EntryIdentity {
  std::uint64_t volume = 0;
  // Windows: the upper half of the file ID. POSIX: the birth time in
  // nanoseconds, 0 where the file system keeps none.
  std::uint64_t fileHigh = 0;
  std::uint64_t file = 0;

  auto operator<=>(const EntryIdentity&) const = default;
};

}  // namespace platform
