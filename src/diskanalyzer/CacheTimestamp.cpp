/*
 * Converts between clock times and RFC 3339 text without using the system's time zone data: the
 * caller of FormatTimestamp supplies the offset, and ParseTimestamp takes it from the text.
 * Parsing moves one position through the text with small helpers that advance only on a match, and
 * accepts the text only if all of it is used up.
 */
#include <cstdio>
#include <cstdlib>

#include "diskanalyzer/CacheFormat.h"

namespace diskanalyzer {
namespace {

using namespace std::chrono;

// Reads exactly `count` digits at `position`; false when they are not all there.
bool readDigits(std::string_view text, std::size_t& position, std::size_t count, int& value) {
  // `position` never passes the end, since both helpers advance only over characters they have
  // checked; otherwise this unsigned subtraction would wrap around. On failure `position` stays
  // where it was.
  if (text.size() - position < count) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[position + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  position += count;
  return true;
}

bool expect(std::string_view text, std::size_t& position, char c) {
  if (position >= text.size() || text[position] != c) return false;
  ++position;
  return true;
}

}  // namespace

std::string FormatTimestamp(system_clock::time_point time, seconds utcOffset) {
  // The shown offset and the shown clock must agree, so both use whole minutes.
  const minutes offset = duration_cast<minutes>(utcOffset);
  // The offset is added to the time itself, so that the calendar fields below come out as local
  // ones.
  const auto local = time_point_cast<nanoseconds>(time) + offset;
  // Rounds down, not towards zero, so times before 1970 work too: one second before the epoch is
  // 1969-12-31 with a clock of 23:59:59, not a negative clock on the next day.
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss clock{local - day};

  char text[64];
  int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                             static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                             static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                             static_cast<int>(clock.seconds().count()));
  std::string result(text, static_cast<std::size_t>(length));
  if (const auto fraction = clock.subseconds().count(); fraction != 0) {
    // The padding keeps leading zeros: 5,000,000 ns is ".005000000", trimmed to ".005". As the
    // fraction is not zero, a digit always remains after the point.
    std::snprintf(text, sizeof text, ".%09lld", static_cast<long long>(fraction));
    std::string digits(text);
    digits.erase(digits.find_last_not_of('0') + 1);
    result += digits;
  }
  if (offset.count() == 0) {
    result += 'Z';
  } else {
    // The sign is written on its own because the hours can be zero: -30 minutes must read
    // "-00:30", and -30 / 60 alone would lose the minus.
    const auto magnitude = std::abs(offset.count());
    std::snprintf(text, sizeof text, "%c%02lld:%02lld", offset.count() < 0 ? '-' : '+',
                  static_cast<long long>(magnitude / 60), static_cast<long long>(magnitude % 60));
    result += text;
  }
  return result;
}

std::optional<system_clock::time_point> ParseTimestamp(std::string_view text) {
  std::size_t at = 0;
  int yearValue, monthValue, dayValue, hour, minute, second;
  if (!readDigits(text, at, 4, yearValue) || !expect(text, at, '-') || !readDigits(text, at, 2, monthValue) ||
      !expect(text, at, '-') || !readDigits(text, at, 2, dayValue) || !expect(text, at, 'T') ||
      !readDigits(text, at, 2, hour) || !expect(text, at, ':') || !readDigits(text, at, 2, minute) ||
      !expect(text, at, ':') || !readDigits(text, at, 2, second)) {
    return std::nullopt;
  }
  const year_month_day date{year{yearValue}, month{static_cast<unsigned>(monthValue)},
                            day{static_cast<unsigned>(dayValue)}};
  // ok() refuses days the month does not have, such as February 30. A leap second written as 60 is
  // refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

  long long nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t first = at;
    // The first digit counts 100,000,000 ns, so ".5" gives 500,000,000. After nine digits the
    // scale has become 0; the loop goes on only to move past the rest.
    long long scale = 100'000'000;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      nanos += (text[at] - '0') * scale;  // digits past nanoseconds are dropped
      scale /= 10;
    }
    if (at == first) return std::nullopt;
  }

  int offsetMinutes = 0;
  if (expect(text, at, 'Z')) {
    // UTC
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at++] == '-' ? -1 : 1;
    int offsetHours, offsetRest;
    if (!readDigits(text, at, 2, offsetHours) || !expect(text, at, ':') || !readDigits(text, at, 2, offsetRest) ||
        offsetHours > 23 || offsetRest > 59) {
      return std::nullopt;
    }
    offsetMinutes = sign * (offsetHours * 60 + offsetRest);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  // The text shows local time, which is UTC plus the offset, so the offset is taken off:
  // 12:00+02:00 is 10:00 UTC.
  const long long totalSeconds = sys_days{date}.time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL +
                                 second - offsetMinutes * 60LL;
  // The clock counts nanoseconds in 64 bits: about the years 1678 to 2262.
  constexpr long long kLimit = 9'223'372'035LL;
  // Checked in whole seconds, before the sum below turns them into nanoseconds and could overflow.
  // The 64-bit maximum is about 9,223,372,036.85 seconds; the limit lies a full second lower,
  // leaving room for any fraction.
  if (totalSeconds > kLimit || totalSeconds < -kLimit) return std::nullopt;
  return system_clock::time_point{duration_cast<system_clock::duration>(seconds{totalSeconds} + nanoseconds{nanos})};
}

}  // namespace diskanalyzer
