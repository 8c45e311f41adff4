// Writes the arguments it receives, each ended by a NUL character, to the file
// named by TARNWICK_ARGUMENT_RECORD: the far end of the elevated-start test.
// The record appears whole, by a rename, since nobody waits for this process.
#include <windows.h>

#include <string>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/windows/Unicode.h"

int main() {
  std::string record;
  for (const std::string& argument : platform::CommandLineArguments()) record.append(argument).push_back('\0');
  auto file = platform::GetEnvironment("TARNWICK_ARGUMENT_RECORD");
  if (!file) return 2;
  const std::string part = *file + ".part";
  if (platform::WriteWholeFile(part, record)) return 1;
  using platform::windows::ToWide;
  return ::MoveFileW(ToWide(part).value().c_str(), ToWide(*file).value().c_str()) ? 0 : 1;
}
