// The far end of the elevated-start tests. Writes its working directory and
// the arguments it receives, each ended by a NUL character, to the file named
// by its first argument, then ends as its second argument says: "exit:N"
// with status N, "signal:N" by that signal. The record appears whole, by a
// rename, since on Windows nobody waits for this process. Before it, the
// file "<record>.settings" gets a line "NAME=VALUE" for each run setting set
// in its environment once it took those its command line carried.
#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ElevatedRunSettings.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace {

std::filesystem::path FromUtf8(const std::string& path) { return std::u8string(path.begin(), path.end()); }

}  // namespace

int main() {
  platform::TakeElevatedRunSettings();
  const std::vector<std::string> arguments = platform::CommandLineArguments();
  if (arguments.size() < 2) return 2;
  auto directory = platform::CurrentDirectory();
  std::string record = directory ? directory.value() : "(" + directory.error().Message() + ")";
  record.push_back('\0');
  for (const std::string& argument : arguments) record.append(argument).push_back('\0');
  const std::string& file = arguments[0];
  std::string settings;
  for (const char* name : platform::kElevatedRunSettings) {
    if (auto value = platform::GetEnvironment(name)) settings.append(name).append("=").append(*value).push_back('\n');
  }
  if (platform::WriteWholeFile(file + ".settings", settings)) return 1;
  std::error_code renamed;
  if (platform::WriteWholeFile(file + ".part", record)) return 1;
  std::filesystem::rename(FromUtf8(file + ".part"), FromUtf8(file), renamed);
  if (renamed) return 1;

  const std::string& ending = arguments[1];
  const std::size_t colon = ending.find(':');
  const int number = std::stoi(ending.substr(colon + 1));
  if (ending.starts_with("signal:")) std::raise(number);
  return number;
}
