/*
 * Decodes the packed extent list of a non-resident attribute and reads the attribute's bytes
 * through it. DecodeRuns turns the pairs into runs of clusters; RunReader adds up their lengths
 * once, in its constructor, and then finds the run for an offset by binary search in those sums. A
 * run without a first cluster is a hole, which takes up room in the attribute but none on the
 * volume.
 */
#include "ntfs/DataRuns.h"

#include <algorithm>
#include <cstring>

namespace ntfs {
namespace {

std::uint64_t UnsignedField(std::span<const std::byte> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | std::to_integer<std::uint64_t>(bytes[i]);
  return value;
}

std::int64_t SignedField(std::span<const std::byte> bytes) {
  std::uint64_t value = UnsignedField(bytes);
  const std::size_t bits = bytes.size() * 8;
  // Extends the sign bit over the bytes above the field: the single byte 0xF0 becomes -16. Eight
  // bytes need no extension, and a shift by 64 would be undefined.
  if (bits < 64 && (value >> (bits - 1)) != 0) value |= ~std::uint64_t{0} << bits;
  return static_cast<std::int64_t>(value);
}

}  // namespace

bool DecodeRuns(std::span<const std::byte> pairs, std::uint64_t volumeClusters, std::vector<Run>& runs) {
  std::int64_t cluster = 0;  // offsets are relative to the previous run's start
  std::size_t at = 0;
  while (at < pairs.size()) {
    const auto header = std::to_integer<unsigned>(pairs[at++]);
    if (header == 0) return true;
    // The low nibble counts the length's bytes, the high one the offset's. 21 08 00 10 is 8
    // clusters at 0x1000 = 4096; 11 04 F0 after it is 4 clusters at 4096 - 16 = 4080.
    const std::size_t lengthSize = header & 0x0F;
    const std::size_t offsetSize = header >> 4;
    if (lengthSize == 0 || lengthSize > 8 || offsetSize > 8) return false;
    if (pairs.size() - at < lengthSize + offsetSize) return false;
    const std::uint64_t length = UnsignedField(pairs.subspan(at, lengthSize));
    at += lengthSize;
    if (length == 0 || length > volumeClusters) return false;
    // A hole leaves `cluster` alone, so the next offset counts from the last run that has a place.
    // It must be handled before SignedField, which needs at least one byte.
    if (offsetSize == 0) {
      runs.push_back(Run{length, std::nullopt});
      continue;
    }
    const std::int64_t delta = SignedField(pairs.subspan(at, offsetSize));
    at += offsetSize;
    // Tested before adding, since signed overflow is undefined.
    if ((delta > 0 && cluster > INT64_MAX - delta) || (delta < 0 && cluster < INT64_MIN - delta)) return false;
    cluster += delta;
    if (cluster < 0 || static_cast<std::uint64_t>(cluster) >= volumeClusters ||
        length > volumeClusters - static_cast<std::uint64_t>(cluster)) {
      return false;
    }
    runs.push_back(Run{length, static_cast<std::uint64_t>(cluster)});
  }
  // The pairs ran out without a zero header. As with the other failures, the runs decoded so far
  // stay in `runs`.
  return false;
}

RunReader::RunReader(ByteSource& source, std::uint32_t bytesPerCluster, std::vector<Run> runs)
    : source_(source), bytesPerCluster_(bytesPerCluster), runs_(std::move(runs)) {
  starts_.reserve(runs_.size());
  for (const Run& run : runs_) {
    starts_.push_back(mappedBytes_);
    const std::uint64_t bytes = run.clusters * bytesPerCluster_;  // runs are bounded by the volume's size
    // DecodeRuns bounds each run but not their sum, which many holes could drive past 64 bits.
    // Stopping at UINT64_MAX keeps starts_ in ascending order for the binary searches.
    mappedBytes_ = bytes > UINT64_MAX - mappedBytes_ ? UINT64_MAX : mappedBytes_ + bytes;
  }
}

std::optional<std::uint64_t> RunReader::VolumeOffset(std::uint64_t offset) const {
  if (offset >= mappedBytes_) return std::nullopt;
  // The last run starting at or before `offset`. There is one, as the first run starts at 0 and
  // the test above has ruled out an empty list.
  const auto run = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
  const Run& found = runs_[static_cast<std::size_t>(run - starts_.begin())];
  if (!found.firstCluster) return std::nullopt;
  return *found.firstCluster * bytesPerCluster_ + (offset - *run);
}

bool RunReader::Read(std::uint64_t offset, std::span<std::byte> buffer) const {
  // Subtracting instead of adding keeps a huge offset from wrapping. An offset equal to
  // mappedBytes_ passes only with an empty buffer, and the loop then visits no run.
  if (offset > mappedBytes_ || buffer.size() > mappedBytes_ - offset) return false;
  auto run = std::upper_bound(starts_.begin(), starts_.end(), offset);
  std::size_t index = static_cast<std::size_t>(run - starts_.begin()) - 1;
  while (!buffer.empty()) {
    const std::uint64_t within = offset - starts_[index];
    const std::uint64_t available = runs_[index].clusters * bytesPerCluster_ - within;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(available, buffer.size()));
    if (runs_[index].firstCluster) {
      if (!source_.Read(*runs_[index].firstCluster * bytesPerCluster_ + within, buffer.first(count))) return false;
    } else {
      std::memset(buffer.data(), 0, count);
    }
    buffer = buffer.subspan(count);
    offset += count;
    ++index;
  }
  return true;
}

}  // namespace ntfs
