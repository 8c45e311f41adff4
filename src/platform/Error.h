#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What kind of failure an error stands for, where callers must tell them apart.
enum class ErrorKind {
  Other,
  NotFound,         // the file or one of its parent directories does not exist
  OtherFileSystem,  // a directory on another file system than where a walk started: not entered
  Cancelled,        // the user declined
  Changed,          // not the entry that was listed any more: left in place
  OutOfHandles,     // the process or the system has no handle to spare: a later try may succeed
};

// An error as a value: a message, and optionally the error it wraps.
// Wrapping renders as "context: cause", so the whole chain reads as one line.
class Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Other);

  // A new error "context: <cause's message>" that keeps `cause` reachable
  // and inherits its kind.
  static Error Wrap(std::string_view context, Error cause);

  const std::string& Message() const { return message_; }
  ErrorKind Kind() const { return kind_; }
  bool IsNotFound() const { return kind_ == ErrorKind::NotFound; }
  bool IsCancelled() const { return kind_ == ErrorKind::Cancelled; }
  // The wrapped error, or null for an error that wraps nothing.
  const Error* Cause() const { return cause_.get(); }

 private:
  std::string message_;
  ErrorKind kind_;
  std::shared_ptr<const Error> cause_;
};

// Outcome of an operation that returns nothing on success.
using MaybeError = std::optional<Error>;

}  // namespace platform
