/*
 * Writes a file in one call, returning the first failure.
 */
#include "platform/FileSystem.h"

namespace platform {

MaybeError WriteWholeFile(const std::string& path, std::string_view contents) {
  auto file = OutputFile::Create(path, 0644);
  if (!file) return file.error();
  if (auto error = file.value().Write(contents)) return error;
  // A failed close fails the whole write.
  return file.value().Close();
}

}  // namespace platform
