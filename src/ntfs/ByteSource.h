#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ntfs {

// The record and cluster sizes of a volume as the system that mounted it
// reports them.
struct ReportedSizes {
  std::uint32_t bytesPerCluster = 0;
  std::uint32_t bytesPerRecord = 0;
};

// Where a volume's bytes come from: an image file, a partition, a volume
// handle, or memory in tests. The reader never asks the system anything else.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills `buffer` with the bytes at `offset`; false when they cannot all be read.
  virtual bool Read(std::uint64_t offset, std::span<std::byte> buffer) = 0;
  // Whether Read may be called by several threads at once, each read then
  // in flight beside the others; else one thread reads at a time.
  virtual bool ReadsConcurrently() const { return false; }
  // How much the file table's reader reads at once: few calls, and a torn
  // record costs only itself. A device is read best in a few MiB; the
  // default, 1 MiB, suits an image in the page cache, whose copy stays in
  // the processor's cache for the parser.
  virtual std::size_t ChunkBytes() const { return 1 << 20; }
  // What the system says of the volume's sizes, for a volume it has mounted:
  // a boot sector that disagrees is not to be trusted.
  virtual std::optional<ReportedSizes> SystemSizes() const { return std::nullopt; }
};

}  // namespace ntfs
