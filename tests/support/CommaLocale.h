#pragma once

#include <clocale>
#include <string>

namespace testsupport {

// Switches the C library to a locale that writes a decimal comma, as a German
// desktop does, for as long as the object lives.
class CommaLocale {
 public:
  CommaLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* locale : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252"}) {
      if (std::setlocale(LC_ALL, locale) != nullptr && std::localeconv()->decimal_point == std::string(",")) {
        name_ = locale;
        return;
      }
    }
    std::setlocale(LC_ALL, previous_.c_str());
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

  // The locale in force, or null when none is installed (tools/setup.sh makes de_DE.UTF-8).
  const char* name() const { return name_; }

 private:
  std::string previous_;
  const char* name_ = nullptr;
};

}  // namespace testsupport
