#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ntfs {

// Where a volume's bytes come from: an image file, a partition, a volume
// handle, or memory in tests. The reader never asks the system anything else.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills `buffer` with the bytes at `offset`; false when they cannot all be read.
  virtual bool Read(std::uint64_t offset, std::span<std::byte> buffer) = 0;
};

}  // namespace ntfs
