/*
 * Turns an errno value into an error whose kind lets callers tell a missing entry or exhausted
 * handles from other failures.
 */
#include "platform/posix/SystemError.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace platform::posix {

// The number must be positive: callers holding a negated one flip its sign first.
Error SystemError(std::string_view operation, std::string_view path, int errorNumber) {
  std::string message;
  message.append(operation).append(" ").append(path).append(": ");
  message.append(std::generic_category().message(errorNumber));
  ErrorKind kind = ErrorKind::Other;
  if (errorNumber == ENOENT) kind = ErrorKind::NotFound;
  if (errorNumber == EMFILE || errorNumber == ENFILE) kind = ErrorKind::OutOfHandles;
  return Error(std::move(message), kind);
}

}  // namespace platform::posix
