#pragma once

// POSIX only: work done in a forked child, so that it may drop privileges,
// lower limits or mount file systems without touching the test process.

#include <functional>
#include <string>

namespace testsupport {

// Runs `work` in a forked child and returns the text it returned, followed by
// "\nchild failed" when the child did not finish normally.
std::string RunInChild(const std::function<std::string()>& work);

// For the child: gives it a mount namespace of its own, whose mounts go away
// with it and are never seen outside, and mounts there two directories from
// elsewhere: `bindSource` bound on `bindPoint` (a mount of the same device)
// and a fresh tmpfs (a file system of its own) on `tmpfsPoint`. Empty on
// success, else why not.
std::string MountInPrivateNamespace(const std::string& bindSource, const std::string& bindPoint,
                                    const std::string& tmpfsPoint);

}  // namespace testsupport
