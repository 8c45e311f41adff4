/*
 * Rewrites, splits and joins slash-separated paths purely as text: links are not resolved and
 * nothing need exist. CleanPath gives the common form, and JoinPath passes its result through it
 * unless both parts are empty. LastPathElement takes the text as given, so "a/" yields an empty
 * element.
 */
#include <climits>
#include <string>
#include <vector>

#include "platform/Path.h"

namespace platform {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> elements;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == ".") {
      // nothing
    } else if (element == "..") {
      // "a/../b" becomes "b" and "../../a" stays whole, while "/.." becomes "/" because nothing
      // lies above the root.
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);  // a relative path may climb above its start
      }
    } else {
      elements.push_back(element);
    }
    start = end + 1;
  }

  std::string cleaned = rooted ? "/" : "";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += elements[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

std::string_view LastPathElement(std::string_view path) {
  const std::size_t separator = path.find_last_of('/');
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string JoinPath(std::string_view first, std::string_view second) {
  if (first.empty() && second.empty()) return {};
  if (first.empty()) return CleanPath(second);
  if (second.empty()) return CleanPath(first);
  std::string joined;
  joined.reserve(first.size() + 1 + second.size());
  joined.append(first).append("/").append(second);
  return CleanPath(joined);
}

// PATH_MAX counts the terminating null, so a length equal to it is already too long.
bool IsOpenablePathLength(std::string_view path) { return path.size() < PATH_MAX; }

}  // namespace platform
