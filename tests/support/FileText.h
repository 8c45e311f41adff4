#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// The whole contents of a file, read independently of the platform layer;
// empty when it cannot be read. ASCII paths only on Windows.
inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
