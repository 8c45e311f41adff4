#pragma once

#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform::posix {

// StartElevated through `launcher`, a program (looked up on PATH) that runs
// its arguments as a command with administrator rights as pkexec does: it may
// clear the environment and change the working directory, and ends with 126
// or 127 when authorisation was dismissed or refused.
Result<int> startElevatedThrough(const std::string& launcher, const std::string& executable,
                                 const std::vector<std::string>& arguments, const std::string& directory);

}  // namespace platform::posix
