#pragma once

// Files the program keeps for itself, possibly in a directory that others may
// write to (the temporary directory): replaced whole or not at all, and never
// reached through a link planted at their own name.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Result.h"

namespace platform {

// The wait between tries of a replacement the system refused for now: a
// sleep of kWindowsReplacePause.
void PauseBeforeRetry();

// Takes the next piece of a file's contents.
using FileWriter = std::function<MaybeError(std::string_view)>;

// Replaces `path` with what `produce` writes through the writer it is given.
// The contents go to a new file beside `path`, named ".<name>.tmp-<random>"
// and created exclusively (a link at that name is never followed); it is
// flushed to the disk and then renamed over `path`, which replaces a link at
// `path` instead of following it. On any failure, `produce`'s own included,
// `path` stays as it was and the new file is removed; the error is returned.
// Such files that a killed save left behind are removed first, except those
// that another save is still writing.
//
// On Windows, where another program (an indexer, an antivirus) that holds
// `path` open can keep it from being replaced, a rename refused for that is
// tried again a few times within about a second, `pause` between tries; the
// refusal is returned when it lasts. POSIX systems never refuse it.
MaybeError WriteFileAtomically(const std::string& path, const std::function<MaybeError(const FileWriter&)>& produce,
                               const std::function<void()>& pause = PauseBeforeRetry);

// How the new files that replace a file named `name` begin: ".<name>.tmp-".
std::string TemporaryNamePrefix(std::string_view name);
// That prefix and a random part: a name for one new file.
std::string NewTemporaryName(std::string_view name);

// Fills a buffer with a file's next bytes; 0 at the end.
using FileReader = std::function<Result<std::size_t>(std::span<char>)>;

// Opens `path` for reading and hands `consume` a reader of its bytes; the file
// is closed when `consume` returns. A link at `path` is refused, not followed,
// and so is anything that is not a regular file, and on POSIX systems a file
// that another user owns; the error of the opening is returned.
MaybeError ReadRegularFile(const std::string& path, const std::function<void(const FileReader&)>& consume);

// A directory of the user's own in the temporary directory, for files the
// program keeps where there is no home directory: "<name>-<user id>" on POSIX
// systems, made (0700) if missing, and refused unless it is a directory, not
// a link, that the user owns and nobody else may enter; on Windows, where the
// temporary directory is the user's own, "<name>", made if missing.
Result<std::string> UserTempDirectory(std::string_view name);

}  // namespace platform
