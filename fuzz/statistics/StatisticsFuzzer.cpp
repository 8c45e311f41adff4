// A statistics file is outside input: decoding must never crash, hang or
// grow without bound, must not depend on how the bytes arrive, and what it
// accepts must survive writing and reading again unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "diskanalyzer/StatisticsFile.h"

namespace {

std::string Encode(const diskanalyzer::SavedStatistics& saved) {
  std::string text;
  auto error = diskanalyzer::WriteStatistics(
      [&text](std::string_view chunk) -> platform::MaybeError {
        text.append(chunk);
        return std::nullopt;
      },
      saved.DrivePath, saved.Statistics);
  if (error) std::abort();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto whole = diskanalyzer::DecodeStatistics(text);

  std::string_view rest = text;
  const std::size_t step = size % 7 + 1;
  auto pieces = diskanalyzer::ReadStatistics([&](std::span<char> buffer) -> platform::Result<std::size_t> {
    std::size_t count = rest.copy(buffer.data(), std::min(buffer.size(), step));
    rest.remove_prefix(count);
    return count;
  });
  if (whole.ok() != pieces.ok()) std::abort();
  if (!whole.ok()) {
    if (whole.error().Message() != pieces.error().Message()) std::abort();
    return 0;
  }

  // Writing turns bytes that are not UTF-8 into escaped U+FFFD, which reads
  // back as the character itself: the text is stable from the second writing on.
  const std::string first = Encode(whole.value());
  auto again = diskanalyzer::DecodeStatistics(first);
  if (!again.ok()) std::abort();
  const std::string second = Encode(again.value());
  auto third = diskanalyzer::DecodeStatistics(second);
  if (!third.ok() || Encode(third.value()) != second) std::abort();
  return 0;
}
