#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include "platform/FileSystem.h"

namespace platform::posix {

// An entry's own type from its status, links not followed.
inline EntryType TypeFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISLNK(mode)) return EntryType::Link;
  if (S_ISREG(mode)) return EntryType::File;
  return EntryType::Other;
}

// An entry's own type as a directory listing reports it; Other where the
// file system does not say (DT_UNKNOWN), so that the caller asks.
inline EntryType TypeFromDirent(unsigned char type) {
  switch (type) {
    case DT_DIR: return EntryType::Directory;
    case DT_LNK: return EntryType::Link;
    case DT_REG: return EntryType::File;
    default: return EntryType::Other;
  }
}

}  // namespace platform::posix
