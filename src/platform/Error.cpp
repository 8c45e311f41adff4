/*
 * Builds errors and chains them; copies of a wrapper share one cause.
 */
#include "platform/Error.h"

#include <utility>

namespace platform {

Error::Error(std::string message, ErrorKind kind) : message_(std::move(message)), kind_(kind) {}

Error Error::Wrap(std::string_view context, Error cause) {
  std::string message;
  message.reserve(context.size() + 2 + cause.Message().size());
  message.append(context).append(": ").append(cause.Message());
  Error wrapped(std::move(message), cause.Kind());
  // Moved only now, since the message and kind above are read from `cause`.
  wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
  return wrapped;
}

}  // namespace platform
