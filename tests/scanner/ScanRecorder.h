#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scanner/Scanner.h"

namespace scanner {
inline void PrintTo(const FileInfo& file, std::ostream* out) {
  *out << "{" << file.Path << ", " << file.Size << ", " << file.Location << ", " << file.Name << "}";
}
}  // namespace scanner

namespace testsupport {

using Messages = std::vector<std::string>;

// A scanner whose progress messages are kept in order.
struct ScanRecorder {
  explicit ScanRecorder(std::vector<config::ScanPath> locations) : scanConfig{std::move(locations)} {}

  config::Config scanConfig;
  Messages messages;
  scanner::Scanner scanner =
      scanner::NewScanner(scanConfig, [this](const std::string& message) { messages.push_back(message); });
};

struct ScanRun {
  scanner::ScanResult result;
  Messages messages;
};

inline ScanRun ScanLocations(std::vector<config::ScanPath> locations) {
  ScanRecorder recorder(std::move(locations));
  auto result = recorder.scanner.Scan();
  return ScanRun{std::move(result), std::move(recorder.messages)};
}

inline std::string Complete(int count, const char* size) {
  return "\nScan complete: Found " + std::to_string(count) + " files, total size: " + size;
}

}  // namespace testsupport
