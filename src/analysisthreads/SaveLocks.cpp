/*
 * Finds or creates a file's lock under `registry_`, then runs the save holding that lock alone.
 */
#include "analysisthreads/SaveLocks.h"

namespace analysisthreads {

void SaveLocks::withLock(const std::string& file, const std::function<void()>& save) {
  FileLock* fileLock;
  {
    std::lock_guard lock(registry_);
    auto& slot = locks_[file];
    if (!slot) slot = std::make_unique<FileLock>();
    fileLock = slot.get();
    ++fileLock->waiting;
  }
  // Taken without `registry_`, so other files' saves can go on; the pointer stays good because
  // entries are not erased.
  std::lock_guard held(fileLock->mutex);
  {
    std::lock_guard lock(registry_);
    --fileLock->waiting;
  }
  save();
}

std::size_t SaveLocks::waiting(const std::string& file) {
  std::lock_guard lock(registry_);
  auto found = locks_.find(file);
  return found == locks_.end() ? 0 : found->second->waiting;
}

}  // namespace analysisthreads
