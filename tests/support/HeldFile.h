#pragma once

#include <string>

namespace testsupport {

// Holds an existing file open while it lives. Without delete sharing, as a
// running program holds one: the file can be neither deleted nor renamed.
// With it, as an indexer or an antivirus holds one: only a deletion or a
// replacement with POSIX semantics gets past it. Windows only. Throws when
// the file cannot be opened.
class HeldFile {
 public:
  enum class Sharing { WithoutDelete, WithDelete };

  explicit HeldFile(const std::string& path, Sharing sharing = Sharing::WithoutDelete);
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  // Lets go before the end of its life.
  void Release();

 private:
  void* handle_;
};

}  // namespace testsupport
