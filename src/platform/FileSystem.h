#pragma once

// The engine's only way to the file system. One implementation per operating
// system (posix/, windows/); the build picks one. Paths are UTF-8 throughout.
// Failures carry the operation, the path and the system's reason, for example
// "remove /tmp/x/a.log: No such file or directory".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/Result.h"

namespace platform {

// An entry's own type, links never resolved: a symbolic link, junction or any
// other reparse point is a Link, even when it points to a directory.
enum class EntryType { File, Directory, Link, Other };

struct DirectoryEntry {
  std::string name;
  EntryType type = EntryType::File;
  // The entry's own size as the listing reports it (links not followed).
  // Meaningful only when infoError is empty; 0 for directories.
  std::int64_t size = 0;
  // Set when the entry's information could not be read.
  std::optional<Error> infoError;
};

// Lists one directory level, sorted by name in ascending byte order.
// Fails as a whole when the directory cannot be opened or read to the end.
Result<std::vector<DirectoryEntry>> ListDirectory(const std::string& path);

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
// empty directory. Never removes anything below a directory.
MaybeError RemoveEntry(const std::string& path);

// Makes `path` writable: clears the read-only attribute (Windows) or adds the
// owner's read and write permission bits (POSIX). A link is never followed.
MaybeError MakeWritable(const std::string& path);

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
