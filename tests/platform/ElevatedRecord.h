#pragma once

// Reading what the elevated recorder (ElevatedRecorder.cpp) wrote.

#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace testsupport {

struct ElevatedRecord {
  std::string directory;  // the recorder's working directory
  std::vector<std::string> arguments;
};

// Nothing when there is no record.
inline std::optional<ElevatedRecord> ReadElevatedRecord(const std::string& path) {
  auto file = platform::InputFile::Open(path);
  if (!file) return std::nullopt;
  std::string all;
  char buffer[4096];
  for (auto count = file.value().Read(buffer); count.ok() && count.value() > 0; count = file.value().Read(buffer)) {
    all.append(buffer, count.value());
  }
  std::vector<std::string> words;  // each one ended by a NUL character
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(all.substr(start, end - start));
  }
  if (words.empty()) return std::nullopt;
  return ElevatedRecord{words.front(), std::vector<std::string>(words.begin() + 1, words.end())};
}

}  // namespace testsupport
