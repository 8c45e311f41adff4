#pragma once

// The running process: its rights, its executable and arguments, starting an
// elevated copy, and its standard streams.

#include <cstdio>
#include <string>
#include <string_view>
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
// exactly as the program's own parser splits them; on Windows without the
// run settings an elevated start put ahead of them.
std::vector<std::string> CommandLineArguments();

// Puts the run's settings that an elevated start carried into this process's
// environment, set or unset as the caller had them. Windows: the words ahead
// of the arguments (TakeRunSettings). POSIX: nothing, the launcher sets them.
// Call first thing in main, before anything reads them.
void TakeElevatedRunSettings();

// The process's working directory. The error's text is the system's reason
// alone.
Result<std::string> CurrentDirectory();

// Starts `executable` with administrator rights in the working directory
// `directory`, so that the new process receives exactly `arguments`, and
// returns the exit status this process should end with, since the new one
// does the work; it runs with the caller's run settings (kElevatedRunSettings).
// Windows: the shell's "runas" verb (the consent prompt), the settings ahead
// of the arguments as WithRunSettings puts them; the new process is not
// waited for: 0 once it started. POSIX: pkexec, which
// starts its program in root's home with a cleared environment, so a fixed
// shell command changes to `directory` first; waits until the copy ends and
// returns its exit status (128 + the number of a signal that ended it). An
// error only when no copy started: the launcher missing, or pkexec's 126 or
// 127 (authorisation dismissed or refused). The error's text is the system's
// reason, on POSIX after the launcher's name.
Result<int> StartElevated(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::string& directory);

// Keeps the system from raising its own dialogs for failures the program
// handles: a drive without a disk, a file that cannot be opened. Windows:
// the process's error mode, which its children inherit. POSIX: nothing to do.
void SuppressSystemErrorDialogs();

// Makes standard output and standard error carry text with plain line feeds,
// as the programs print it. Windows: binary mode; a console's code page is
// left alone, since WriteText needs none. POSIX: nothing to do.
void PrepareStandardStreams();

// Gives a program linked for the GUI subsystem, which Windows starts without
// a console, the console of the program that started it (a command prompt)
// for standard output and standard error, each where it has no pipe, file or
// console already: redirected output stays where it was sent. Windows:
// AttachConsole(ATTACH_PARENT_PROCESS); nothing when the parent has none.
// POSIX: nothing to do. Call PrepareStandardStreams first.
void UseParentConsole();

// Writes UTF-8 `text` to `stream`. Windows: a stream that is a console gets
// it as UTF-16 through WriteConsoleW (after what the stream holds buffered),
// so every name shows whatever the console's code page; anything else gets
// the bytes as they are. POSIX: the bytes as they are.
void WriteText(std::FILE* stream, std::string_view text);

}  // namespace platform
