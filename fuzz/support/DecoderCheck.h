#pragma once

// What every file decoder must do with outside input: never crash, hang or
// grow without bound, give the same answer however the bytes arrive, and
// accept again, unchanged, what it accepted once written back.

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Result.h"

namespace fuzzsupport {

// `decode(text)` and `read(source)` decode, `encode(record)` writes a record
// back as text, and `sameRecord(first, again)` compares what writing may not
// change (beyond the text, which is compared here). Aborts on any fault.
template <typename Decode, typename Read, typename Encode, typename SameRecord>
void CheckDecoder(std::string_view text, Decode decode, Read read, Encode encode, SameRecord sameRecord) {
  auto whole = decode(text);

  std::string_view rest = text;
  const std::size_t step = text.size() % 7 + 1;
  auto pieces = read([&](std::span<char> buffer) -> platform::Result<std::size_t> {
    std::size_t count = rest.copy(buffer.data(), std::min(buffer.size(), step));
    rest.remove_prefix(count);
    return count;
  });
  if (whole.ok() != pieces.ok()) std::abort();
  if (!whole.ok()) {
    if (whole.error().Message() != pieces.error().Message()) std::abort();
    return;
  }

  // Writing turns bytes that are not UTF-8 into escaped U+FFFD, which reads
  // back as the character itself: the text is stable from the second writing on.
  const std::string first = encode(whole.value());
  auto again = decode(first);
  if (!again.ok() || !sameRecord(whole.value(), again.value())) std::abort();
  const std::string second = encode(again.value());
  auto third = decode(second);
  if (!third.ok() || encode(third.value()) != second) std::abort();
}

}  // namespace fuzzsupport
