#pragma once

#include <cstddef>
#include <vector>

#include "platform/Error.h"

namespace platform {

// The failures of one removal that goes on past what it cannot remove: the
// first kReportedRemovalFailures are kept, the rest counted.
inline constexpr std::size_t kReportedRemovalFailures = 20;

class RemovalFailures {
 public:
  void Add(Error error);
  bool Empty() const { return count_ == 0; }
  // None, or one error whose message names each kept failure on a line of
  // its own, in the order they came, then "and N more entries were left".
  MaybeError Summary() const;

 private:
  std::vector<Error> kept_;
  std::size_t count_ = 0;
};

}  // namespace platform
