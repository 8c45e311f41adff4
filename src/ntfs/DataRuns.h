#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ntfs/ByteSource.h"

namespace ntfs {

// One extent of a non-resident attribute: `clusters` clusters from
// `firstCluster` on the volume, or a sparse hole that reads as zeros.
struct Run {
  std::uint64_t clusters = 0;
  std::optional<std::uint64_t> firstCluster;
};

// Appends the runs that a mapping-pairs array describes, which lie at
// `startCluster` and after in the attribute; false when the array is damaged:
// a length or offset wider than eight bytes, a run past the volume's
// `volumeClusters`, or no terminator within `pairs`.
bool DecodeRuns(std::span<const std::byte> pairs, std::uint64_t volumeClusters, std::vector<Run>& runs);

// The bytes of a non-resident attribute, read through its runs.
class RunReader {
 public:
  RunReader(ByteSource& source, std::uint32_t bytesPerCluster, std::vector<Run> runs);

  // Fills `buffer` with the attribute's bytes from `offset`; holes read as
  // zeros. False when part of it lies beyond the runs or cannot be read.
  bool Read(std::uint64_t offset, std::span<std::byte> buffer) const;
  std::uint64_t MappedBytes() const { return mappedBytes_; }
  // Where the attribute's byte `offset` lies on the volume; nothing in a hole or past the runs.
  std::optional<std::uint64_t> VolumeOffset(std::uint64_t offset) const;

 private:
  ByteSource& source_;
  std::uint32_t bytesPerCluster_;
  std::vector<Run> runs_;
  std::vector<std::uint64_t> starts_;  // each run's first byte in the attribute
  std::uint64_t mappedBytes_ = 0;
};

}  // namespace ntfs
