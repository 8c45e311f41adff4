/*
 * Checks that a command started through a launcher script arrives with the directory, arguments,
 * settings and exit status it should have. Tests write small sh scripts into a temporary directory
 * and hand one to startElevatedThrough as the launcher. They then read the record file that the
 * started program wrote, whose path is passed as its first argument. The last test stands apart
 * and compares platform::CurrentDirectory with the standard library's answer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ElevatedRecord.h"
#include "FileText.h"
#include "TempDir.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/posix/ElevatedStart.h"

namespace fs = std::filesystem;

namespace {

// Starts the elevated recorder (ElevatedRecorder.cpp) through stand-ins for
// pkexec, from a caller's directory whose name needs quoting in a shell.
class PosixStartElevated : public testing::Test {
 protected:
  PosixStartElevated() { dir.MakeDirectory(kCaller); }

  // A launcher named `name` that runs `script` (sh) with the command in "$@".
  std::string Launcher(const std::string& name, const std::string& script) const {
    const std::string path = dir / name;
    dir.WriteFile(name, "#!/bin/sh\n" + script + "\n");
    // The script is started by its path, so it needs the execute bit.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // Like pkexec: the command runs in another directory with no environment.
  std::string PkexecLike() const { return Launcher("pkexec", R"(cd / && exec env -i "$@")"); }

  // Found from the test executable's own path, so the result does not depend on the working
  // directory.
  static std::string Recorder() {
    auto self = platform::ExecutablePath();
    return self ? platform::JoinPath(self.value(), "../elevated_recorder") : "(no executable path)";
  }

  platform::Result<int> Start(const std::string& launcher, const std::vector<std::string>& arguments) const {
    return platform::posix::startElevatedThrough(launcher, Recorder(), arguments, caller());
  }

  std::string caller() const { return dir / kCaller; }
  std::string record() const { return dir / "record"; }

  // Spaces, both kinds of quotes and both forms of command substitution in one name. A shell that
  // expanded it would create a file named injected, which two of the tests look for.
  static constexpr const char* kCaller = "the user's \"work\" $(touch injected) `touch injected` dir";
  testsupport::TempDir dir;
};

TEST_F(PosixStartElevated, TheCopyRunsInTheCallersDirectoryWithExactlyTheArguments) {
  // The first two tell the recorder where to write and how to end. The others would be split,
  // dropped, expanded or taken for options if they were quoted carelessly, the empty string and
  // the line feed included.
  const std::vector<std::string> arguments{
      record(),           "exit:0", "-elev", "-scan", "two words",  "say \"hi\"",       "it's", "$(touch injected)",
      "`touch injected`", "",       "--",    "*",     "line\nfeed", "; touch injected", "$1",   "-"};
  auto status = Start(PkexecLike(), arguments);
  ASSERT_TRUE(status.ok()) << status.error().Message();
  EXPECT_EQ(status.value(), 0);
  auto seen = testsupport::ReadElevatedRecord(record());
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->directory, fs::canonical(caller()).string());
  EXPECT_EQ(seen->arguments, arguments);
  // PkexecLike changes to / first, so an expansion there would leave the file in /; one made after
  // the return to the caller's directory would leave it in that directory.
  EXPECT_FALSE(fs::exists("/injected"));
  EXPECT_FALSE(fs::exists(caller() + "/injected"));
}

// The copy did the run: however it ended, the caller ends the same way.
TEST_F(PosixStartElevated, TheCopysExitStatusIsReturned) {
  struct Case {
    const char* ending;
    int status;
  };
  // Death by a signal is given as a shell gives it, 128 plus the number: 143 for signal 15 and 137
  // for signal 9.
  for (const Case& c : {Case{"exit:0", 0}, Case{"exit:3", 3}, Case{"exit:1", 1}, Case{"signal:15", 128 + 15},
                        Case{"signal:9", 128 + 9}}) {
    auto status = Start(PkexecLike(), {record(), c.ending});
    ASSERT_TRUE(status.ok()) << c.ending << ": " << status.error().Message();
    EXPECT_EQ(status.value(), c.status) << c.ending;
    EXPECT_TRUE(testsupport::ReadElevatedRecord(record())) << c.ending;
    // Otherwise the next round could pass on the record left by this one.
    fs::remove(record());
  }
}

// Only a copy that never started is an error: the caller then warns and
// goes on by itself.
TEST_F(PosixStartElevated, NoCopyStartedIsAnError) {
  struct Case {
    std::string launcher;
    std::string message;
  };
  const std::string missing = dir / "no-such-launcher";
  // The two scripts end without running "$@", so no record can appear; the third launcher does not
  // exist at all.
  for (const Case& c : {Case{Launcher("dismissed", "exit 126"), ": authorization refused (exit status 126)"},
                        Case{Launcher("refused", "exit 127"), ": authorization refused (exit status 127)"},
                        Case{missing, missing + ": No such file or directory"}}) {
    auto status = Start(c.launcher, {record(), "exit:0"});
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_NE(status.error().Message().find(c.message), std::string::npos) << status.error().Message();
    EXPECT_FALSE(testsupport::ReadElevatedRecord(record())) << c.message;
  }
}

// The launcher clears the environment; the copy still runs with the
// caller's settings, each exactly as set, and with nothing else of the
// caller's environment.
TEST_F(PosixStartElevated, TheCopyKeepsTheRunsSettings) {
  // Here the started program is a script as well: it writes the environment it received to its
  // first argument.
  const std::string program = Launcher("print-environment", R"(env > "$1")");
  // Pasted unquoted into a command line, this value would break at the line feed, run a command
  // and set PATH.
  const std::string tricky = "a b\n$(touch injected);PATH=/evil";
  struct Setting {
    const char* name;
    std::optional<std::string> value;
  };
  const Setting settings[] = {{"TARNWICK_SIMULATE", "1"},
                              {"TARNWICK_TESTCREATE", std::nullopt},
                              {"TARNWICK_THREADS", tricky},
                              {"TMPDIR", dir / "tmp"},
                              {"TARNWICK_UNRELATED", "x"}};
  // Holds copies, with nullopt for unset, because a later setenv may invalidate what getenv
  // returned.
  std::vector<std::optional<std::string>> saved;
  for (const Setting& setting : settings) {
    const char* before = ::getenv(setting.name);
    saved.push_back(before ? std::optional<std::string>(before) : std::nullopt);
    if (setting.value) {
      ::setenv(setting.name, setting.value->c_str(), 1);
    } else {
      ::unsetenv(setting.name);
    }
  }
  auto status = platform::posix::startElevatedThrough(PkexecLike(), program, {record()}, caller());
  // Put back before the first ASSERT, which would leave the test and let the changed environment
  // reach later tests.
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i]) {
      ::setenv(settings[i].name, saved[i]->c_str(), 1);
    } else {
      ::unsetenv(settings[i].name);
    }
  }
  ASSERT_TRUE(status.ok()) << status.error().Message();
  EXPECT_EQ(status.value(), 0);
  const std::string environment = testsupport::ReadFileText(record());
  EXPECT_NE(environment.find("TARNWICK_SIMULATE=1\n"), std::string::npos) << environment;
  EXPECT_NE(environment.find("TARNWICK_THREADS=" + tricky + "\n"), std::string::npos) << environment;
  EXPECT_NE(environment.find("TMPDIR=" + (dir / "tmp") + "\n"), std::string::npos) << environment;
  // Unset in the caller must stay unset, so not even an empty value may appear.
  EXPECT_EQ(environment.find("TARNWICK_TESTCREATE"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("TARNWICK_UNRELATED"), std::string::npos) << environment;
  EXPECT_FALSE(fs::exists(caller() + "/injected"));
}

TEST(PosixProcess, CurrentDirectoryIsTheWorkingDirectory) {
  auto current = platform::CurrentDirectory();
  ASSERT_TRUE(current.ok()) << current.error().Message();
  EXPECT_EQ(current.value(), fs::current_path().string());
}

}  // namespace
