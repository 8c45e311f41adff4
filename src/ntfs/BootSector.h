#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ntfs {

// What the boot sector says about the volume's layout.
struct VolumeGeometry {
  std::uint32_t bytesPerCluster = 0;
  std::uint32_t bytesPerRecord = 0;
  std::uint64_t mftOffset = 0;  // byte offset of the file table's first cluster
  std::uint64_t totalBytes = 0;
};

inline constexpr std::size_t kBootSectorSize = 512;

// The geometry of an NTFS boot sector; nothing when `sector` is not one or
// its sizes are beyond what the format allows.
std::optional<VolumeGeometry> ParseBootSector(std::span<const std::byte> sector);

}  // namespace ntfs
