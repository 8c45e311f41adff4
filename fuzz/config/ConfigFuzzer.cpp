// cleaner.ini parsing must never crash, and must not depend on how the bytes
// arrive: one read and many small reads give the same outcome.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "config/ConfigParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto whole = config::ParseScanPaths(text);

  std::string_view rest = text;
  const std::size_t step = size % 7 + 1;
  auto pieces = config::ParseScanPaths([&](std::span<char> buffer) -> platform::Result<std::size_t> {
    std::size_t count = rest.copy(buffer.data(), std::min(buffer.size(), step));
    rest.remove_prefix(count);
    return count;
  });

  if (whole.ok() != pieces.ok()) std::abort();
  if (whole.ok() ? whole.value() != pieces.value() : whole.error().Message() != pieces.error().Message()) {
    std::abort();
  }
  return 0;
}
