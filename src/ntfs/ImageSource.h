#pragma once

#include <fstream>
#include <string>

#include "ntfs/ByteSource.h"
#include "platform/Result.h"

namespace ntfs {

// The bytes of an image file or a partition's device, read through the
// standard library.
class ImageSource : public ByteSource {
 public:
  static platform::Result<ImageSource> Open(const std::string& path);
  bool Read(std::uint64_t offset, std::span<std::byte> buffer) override;

 private:
  explicit ImageSource(std::ifstream stream) : stream_(std::move(stream)) {}
  std::ifstream stream_;
};

}  // namespace ntfs
