#include "ntfs/ImageSource.h"

#include <limits>

namespace ntfs {

platform::Result<ImageSource> ImageSource::Open(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return platform::Error("cannot open " + path);
  return ImageSource(std::move(stream));
}

bool ImageSource::Read(std::uint64_t offset, std::span<std::byte> buffer) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) return false;
  stream_.clear();
  if (!stream_.seekg(static_cast<std::streamoff>(offset))) return false;
  stream_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  return stream_.gcount() == static_cast<std::streamsize>(buffer.size());
}

}  // namespace ntfs
