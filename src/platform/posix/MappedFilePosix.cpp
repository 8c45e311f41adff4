#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/MappedFile.h"
#include "platform/posix/SystemError.h"

namespace platform {

Result<MappedFile> MappedFile::Open(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return posix::SystemError("cannot open", path, errno);
  // A device's size is where its end lies, not what stat says.
  const off_t end = ::lseek(descriptor, 0, SEEK_END);
  if (end <= 0) {
    const int error = end < 0 ? errno : EINVAL;
    ::close(descriptor);
    return posix::SystemError("cannot map", path, error);
  }
  // Private and read-only: nothing the process does reaches the file.
  void* data = ::mmap(nullptr, static_cast<std::size_t>(end), PROT_READ, MAP_PRIVATE, descriptor, 0);
  const int error = errno;
  ::close(descriptor);  // the mapping keeps the file
  if (data == MAP_FAILED) return posix::SystemError("cannot map", path, error);
  return MappedFile(static_cast<const std::byte*>(data), static_cast<std::size_t>(end));
}

void MappedFile::Unmap() {
  if (data_ != nullptr) ::munmap(const_cast<std::byte*>(data_), size_);
  data_ = nullptr;
}

void MappedFile::Release(std::span<const std::byte> bytes) const {
  // Whole pages only: a page partly outside `bytes` may still be in use.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size()) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace platform
