#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace analysisthreads {

// One lock per file: a save waits until an earlier save of the same file has
// finished, and never for a save of another file.
class SaveLocks {
 public:
  // Runs `save` while holding `file`'s lock.
  void withLock(const std::string& file, const std::function<void()>& save);

  // How many saves have asked for `file`'s lock and not yet got it; what a
  // test watches to know that a save waits.
  std::size_t waiting(const std::string& file);

 private:
  struct FileLock {
    std::mutex mutex;
    std::size_t waiting = 0;  // guarded by registry_
  };
  std::mutex registry_;
  // A handful of drives at most, so the locks are kept for good.
  std::map<std::string, std::unique_ptr<FileLock>> locks_;
};

}  // namespace analysisthreads
