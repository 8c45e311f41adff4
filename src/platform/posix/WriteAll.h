#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/Error.h"
#include "platform/posix/SystemError.h"

namespace platform::posix {

// Writes all of `data` to `fd`, going on after partial writes and
// interruptions; errors name `path`.
inline MaybeError WriteAll(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    const ssize_t count = ::write(fd, data.data(), data.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", path, errno);
    }
    data.remove_prefix(static_cast<std::size_t>(count));
  }
  return std::nullopt;
}

}  // namespace platform::posix
