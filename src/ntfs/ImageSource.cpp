/*
 * Serves positioned reads from a file through a pool of streams: a read takes one out, seeks and
 * reads with no lock held, then puts it back.
 */
#include "ntfs/ImageSource.h"

#include <limits>

namespace ntfs {

platform::Result<ImageSource> ImageSource::Open(const std::string& path) {
  auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*stream) return platform::Error("cannot open " + path);
  return ImageSource(path, std::move(stream));
}

// The stream that proved the path opens seeds the pool, so the first read reuses it.
ImageSource::ImageSource(std::string path, std::unique_ptr<std::ifstream> stream) : path_(std::move(path)) {
  streams_.push_back(std::move(stream));
}

bool ImageSource::Read(std::uint64_t offset, std::span<std::byte> buffer) {
  // A larger offset would turn negative in the signed cast below.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) return false;
  auto stream = Take();
  if (!*stream) return false;  // the file could not be opened again
  stream->clear();
  // A read cut short by the file's end counts as failed, though the buffer's front may already be
  // overwritten.
  const bool read =
      stream->seekg(static_cast<std::streamoff>(offset)) &&
      stream->read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size())).gcount() ==
          static_cast<std::streamsize>(buffer.size());
  Give(std::move(stream));
  return read;
}

std::unique_ptr<std::ifstream> ImageSource::Take() {
  {
    const std::lock_guard lock(*mutex_);
    if (!streams_.empty()) {
      auto stream = std::move(streams_.back());
      streams_.pop_back();
      return stream;
    }
  }
  // Opened after the lock's scope ends, so a slow open holds up no other read.
  return std::make_unique<std::ifstream>(path_, std::ios::binary);
}

void ImageSource::Give(std::unique_ptr<std::ifstream> stream) {
  if (!stream->is_open()) return;
  const std::lock_guard lock(*mutex_);
  streams_.push_back(std::move(stream));
}

}  // namespace ntfs
