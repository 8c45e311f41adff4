#include <sys/mman.h>

#include <cstdlib>

#include "platform/LargeArray.h"

namespace platform {
namespace {

// From one large page on, an array is mapped on its own, so that it can be
// backed by large pages and goes back to the system when freed.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargePage) return std::malloc(bytes == 0 ? 1 : bytes);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  // Only a request: a system without large pages, or with them turned off, maps small ones.
  ::madvise(memory, bytes, MADV_HUGEPAGE);
  return memory;
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
  if (bytes < kLargePage) {
    std::free(memory);
  } else {
    ::munmap(memory, bytes);
  }
}

}  // namespace platform
