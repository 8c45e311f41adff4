#pragma once

#include <string>

namespace platform::windows {

// The system's Windows folder ("C:\Windows"), asked of the system rather than
// read from WINDIR, which whoever starts the program can set. Empty when the
// call fails.
std::string WindowsFolder();

}  // namespace platform::windows
