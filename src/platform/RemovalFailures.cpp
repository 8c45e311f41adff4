#include "platform/RemovalFailures.h"

#include <string>
#include <utility>

namespace platform {

void RemovalFailures::Add(Error error) {
  if (kept_.size() < kReportedRemovalFailures) kept_.push_back(std::move(error));
  ++count_;
}

MaybeError RemovalFailures::Summary() const {
  if (kept_.empty()) return std::nullopt;
  // One failure keeps its own kind, so that a caller can still tell it apart.
  if (count_ == 1) return kept_.front();
  std::string text;
  for (const Error& error : kept_) {
    if (!text.empty()) text += '\n';
    text += error.Message();
  }
  if (count_ > kept_.size()) text += "\nand " + std::to_string(count_ - kept_.size()) + " more entries were left";
  return Error(std::move(text));
}

}  // namespace platform
