#pragma once

// Writing a file into a directory that other users may change, such as the
// simulation directory under a world-writable one, where a link planted at
// the file's name must never lead the write elsewhere.

#include <string>
#include <string_view>

#include "platform/Error.h"

namespace platform {

// Writes `contents` to the entry `name` (one path element) of `directory`,
// creating it as a new file (0644 where permission bits exist) or replacing
// the contents of a plain file that is this user's alone. Neither a link at
// the directory's last element nor one at `name` is ever followed. Whatever
// else is found at `name` is left untouched and is an error "write <path>:
// ...": a link, a directory, a device or pipe, a file with a second name (a
// hard link), and on POSIX a file owned by another user.
MaybeError WriteNewOrOwnFile(const std::string& directory, const std::string& name, std::string_view contents);

}  // namespace platform
