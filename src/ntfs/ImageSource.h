#pragma once

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ntfs/ByteSource.h"
#include "platform/Result.h"

namespace ntfs {

// The bytes of an image file or a partition's device, read through the
// standard library. Reads concurrently: each read in flight has a stream of
// its own, opened when first needed and kept for later reads.
class ImageSource : public ByteSource {
 public:
  static platform::Result<ImageSource> Open(const std::string& path);
  bool Read(std::uint64_t offset, std::span<std::byte> buffer) override;
  bool ReadsConcurrently() const override { return true; }

 private:
  ImageSource(std::string path, std::unique_ptr<std::ifstream> stream);
  std::unique_ptr<std::ifstream> Take();
  void Give(std::unique_ptr<std::ifstream> stream);

  std::string path_;
  std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();  // of streams_
  std::vector<std::unique_ptr<std::ifstream>> streams_;                 // not in use now
};

}  // namespace ntfs
