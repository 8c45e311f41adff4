/*
 * Turns a volume's boot sector into the geometry that byte offsets are computed from, or into
 * nothing as soon as one check fails. The signatures come first, then the sector, cluster and
 * record sizes and last the volume's extent, since the later figures are computed with sizes
 * checked before them.
 */
#include "ntfs/BootSector.h"

#include <bit>
#include <cstring>

#include "ntfs/Layout.h"

namespace ntfs {
namespace {

// A size given in clusters, or, when negative, as a power of two in bytes.
std::optional<std::uint64_t> ClustersOrPowerOfTwo(std::int8_t value, std::uint64_t bytesPerCluster) {
  if (value > 0) return static_cast<std::uint64_t>(value) * bytesPerCluster;
  // -10 gives 1 << 10 = 1024 bytes, whatever the cluster size; zero and values below -31 give
  // nothing.
  if (value < 0 && value >= -31) return std::uint64_t{1} << -value;
  return std::nullopt;
}

}  // namespace

std::optional<VolumeGeometry> ParseBootSector(std::span<const std::byte> sector) {
  if (sector.size() < kBootSectorSize) return std::nullopt;
  if (std::memcmp(sector.data() + 3, "NTFS    ", 8) != 0) return std::nullopt;
  if (ReadLittle<std::uint16_t>(sector, 0x1FE) != 0xAA55) return std::nullopt;

  const auto bytesPerSector = ReadLittle<std::uint16_t>(sector, 0x0B);
  if (bytesPerSector < 256 || bytesPerSector > 4096 || !std::has_single_bit(bytesPerSector)) return std::nullopt;
  // Above 0x80 the count is a negative power of two: 2^(256 - value) sectors.
  const auto sectorsPerCluster = ReadLittle<std::uint8_t>(sector, 0x0D);
  std::uint64_t sectors = 0;
  if (sectorsPerCluster == 0) return std::nullopt;
  if (sectorsPerCluster <= 0x80) {
    if (!std::has_single_bit(sectorsPerCluster)) return std::nullopt;
    sectors = sectorsPerCluster;
  } else {
    // 247 gives a shift of 9, so 512 sectors, or 256 KiB with 512-byte sectors.
    const int shift = 256 - sectorsPerCluster;
    if (shift > 12) return std::nullopt;
    sectors = std::uint64_t{1} << shift;
  }
  const std::uint64_t bytesPerCluster = sectors * bytesPerSector;
  // At most 2 MiB, so the cast to 32 bits below loses nothing.
  if (bytesPerCluster > (std::uint64_t{2} << 20)) return std::nullopt;

  const auto recordSize = ClustersOrPowerOfTwo(ReadLittle<std::int8_t>(sector, 0x40), bytesPerCluster);
  // A record holds whole 512-byte fixup strides and its header.
  if (!recordSize || *recordSize < 512 || *recordSize > 65536 || !std::has_single_bit(*recordSize)) {
    return std::nullopt;
  }
  const auto totalSectors = ReadLittle<std::uint64_t>(sector, 0x28);
  const auto mftCluster = ReadLittle<std::uint64_t>(sector, 0x30);
  const std::uint64_t totalBytes = totalSectors * bytesPerSector;
  // A sector is at most 4096 = 2^12 bytes, so the first test rules out a product that has wrapped.
  // The last keeps the table's first cluster inside the volume, and so the multiplication below
  // from overflowing.
  if (totalSectors > (UINT64_MAX >> 12) || totalBytes < kBootSectorSize || mftCluster >= totalBytes / bytesPerCluster) {
    return std::nullopt;
  }
  return VolumeGeometry{static_cast<std::uint32_t>(bytesPerCluster), static_cast<std::uint32_t>(*recordSize),
                        mftCluster * bytesPerCluster, totalBytes};
}

}  // namespace ntfs
