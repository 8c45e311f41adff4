#pragma once

// The running process: its rights, its executable and arguments, starting an
// elevated copy, and its standard streams.

#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Result.h"

namespace platform {

// Whether the process has administrator rights: an elevated access token
// (Windows) or effective user id 0 (POSIX). Any failure counts as not.
bool IsProcessElevated();

// The full path of the running executable. The error's text is the system's
// reason alone.
Result<std::string> ExecutablePath();

// The process's command-line arguments after the program name, in UTF-8,
// exactly as the program's own parser splits them.
std::vector<std::string> CommandLineArguments();

// Starts `executable` with `arguments` and administrator rights, so that the
// new process receives exactly these arguments. Windows: the shell's "runas"
// verb (the consent prompt), not waiting for the new process. POSIX: pkexec,
// waiting until it ends; a refused authorisation is an error. The error's
// text is the system's reason alone.
MaybeError StartElevated(const std::string& executable, const std::vector<std::string>& arguments);

// Makes standard output and standard error carry UTF-8 text with plain line
// feeds, as the programs print it. Windows: binary mode and, for a console,
// the UTF-8 code page until the process ends. POSIX: nothing to do.
void PrepareStandardStreams();

}  // namespace platform
