#pragma once

// The engine's only way to the file system. One implementation per operating
// system (posix/, windows/); the build picks one. Paths are UTF-8 throughout.
// Failures carry the operation, the path and the system's reason, for example
// "remove /tmp/x/a.log: No such file or directory".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Result.h"

namespace platform {

// An entry's own type, links never resolved: a symbolic link, junction or
// mounted folder (a reparse point that stands for another name) is a Link,
// even when it points to a directory; a cloud placeholder and other reparse
// points are the files and directories they hold. Other is what POSIX file
// systems also hold: sockets, FIFOs and device nodes.
enum class EntryType { File, Directory, Link, Other };

struct FileStatus {
  bool isDirectory = false;
  std::int64_t size = 0;
};

// Status of `path`, following links. An error whose kind is NotFound means
// the path does not exist; every other failure has kind Other.
// An empty path does not exist.
Result<FileStatus> GetFileStatus(const std::string& path);

// The type of the entry at `path` itself, a link never followed. An error of
// kind NotFound means nothing is there.
Result<EntryType> GetEntryType(const std::string& path);

// The remove operation: removes a file, a link (as the link itself) or an
// empty directory. Never removes anything below a directory. Permission bits
// are never changed; a Windows read-only file has its attribute cleared for
// a second try, and put back should that fail too.
MaybeError RemoveEntry(const std::string& path);

// Creates `path` and any missing parents (0755); an existing directory is fine.
MaybeError CreateDirectories(const std::string& path);

// Creates or truncates `path` (0644) and writes `contents` to it.
MaybeError WriteWholeFile(const std::string& path, std::string_view contents);

// A file opened for sequential reading.
class InputFile {
 public:
  static Result<InputFile> Open(const std::string& path);
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) noexcept;
  ~InputFile();

  // Reads up to buffer.size() bytes; 0 at the end of the file.
  Result<std::size_t> Read(std::span<char> buffer);

 private:
  struct Handle;
  explicit InputFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// A file opened for sequential writing: created when missing, truncated when
// present, with the given POSIX permission bits (ignored on Windows).
class OutputFile {
 public:
  static Result<OutputFile> Create(const std::string& path, unsigned permissions = 0644);
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;
  ~OutputFile();

  MaybeError Write(std::string_view data);
  MaybeError Close();

 private:
  struct Handle;
  explicit OutputFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform
