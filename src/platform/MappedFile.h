#pragma once

// A file's bytes mapped read-only into the process, so that a reader parses
// them where the system caches them instead of copying them out first.

#include <cstddef>
#include <span>
#include <string>

#include "platform/Result.h"

namespace platform {

class MappedFile {
 public:
  // Maps the whole file at `path` (an image, or a partition's device where the
  // system maps devices); fails for an empty file or one that cannot be mapped.
  static Result<MappedFile> Open(const std::string& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Never written through: the mapping is read-only.
  std::span<const std::byte> Bytes() const { return {data_, size_}; }
  // Tells the system that `bytes`, a part of Bytes(), were read and are not
  // needed soon: it may take back the memory they hold in this process (the
  // file's cache keeps them), so that reading a large file whole costs the
  // process only the pieces it reads at a time. Touched again, they are
  // mapped again.
  void Release(std::span<const std::byte> bytes) const;

 private:
  MappedFile(const std::byte* data, std::size_t size) : data_(data), size_(size) {}
  void Unmap();

  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform
