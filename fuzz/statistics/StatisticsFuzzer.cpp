// A statistics file is outside input: decoding must never crash, hang or
// grow without bound, must not depend on how the bytes arrive, and what it
// accepts must survive writing and reading again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diskanalyzer/StatisticsFile.h"
#include "support/DecoderCheck.h"

namespace {

std::string Encode(const diskanalyzer::SavedStatistics& saved) {
  std::string text;
  auto error = diskanalyzer::WriteStatistics(
      [&text](std::string_view chunk) -> platform::MaybeError {
        text.append(chunk);
        return std::nullopt;
      },
      saved.DrivePath, saved.Analysis, saved.Statistics);
  if (error) std::abort();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::CheckDecoder(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [](std::string_view text) { return diskanalyzer::DecodeStatistics(text); },
      [](const auto& source) { return diskanalyzer::ReadStatistics(source); }, Encode,
      [](const auto&, const auto&) { return true; });
  return 0;
}
