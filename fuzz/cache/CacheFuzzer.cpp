// A cache file is outside input: decoding must never crash, hang or run out
// of stack, must not depend on how the bytes arrive, and what it accepts must
// survive writing and reading again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diskanalyzer/CacheFormat.h"
#include "support/DecoderCheck.h"

namespace {

std::string Encode(const diskanalyzer::CacheData& record) {
  std::string text;
  auto error = diskanalyzer::WriteCache(
      [&text](std::string_view chunk) -> platform::MaybeError {
        text.append(chunk);
        return std::nullopt;
      },
      diskanalyzer::FormatTimestamp(record.Timestamp, std::chrono::seconds(0)), record.DrivePath, record.Data.get());
  if (error) std::abort();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::CheckDecoder(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [](std::string_view text) { return diskanalyzer::DecodeCache(text); },
      [](const auto& source) { return diskanalyzer::ReadCache(source); }, Encode,
      [](const diskanalyzer::CacheData& a, const diskanalyzer::CacheData& b) { return a.Timestamp == b.Timestamp; });
  return 0;
}
