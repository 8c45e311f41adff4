/*
 * Runs the elevation logic without starting any real process. FakeSystem hands out callbacks that
 * log their names in one shared list and answer from its fields. A test sets those fields, passes
 * System() to ensureElevatedWith or runElevationStepWith, then reads back the log, the start
 * arguments and the exit status. The fake exit only records its status and returns, so the test
 * lives on to check what was asked before it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "elevation/Elevation.h"

namespace {

// A system that records what elevation asks of it.
struct FakeSystem {
  bool elevated = false;
  std::optional<std::string> pathError;       // set: the executable path cannot be found
  std::optional<std::string> directoryError;  // set: the working directory cannot be found
  // An int means a copy started and is the status to exit with; an Error means no copy started.
  platform::Result<int> started = 0;          // what starting the elevated copy gives
  // The empty argument and the one with a space would not survive being joined and split again, so
  // comparing the whole list shows that each arrives intact.
  std::vector<std::string> arguments{"-elev", "", "-remove", "two words"};

  std::vector<std::string> calls;
  std::string startedExecutable;
  std::vector<std::string> startedArguments;
  std::string startedDirectory;
  // Stays empty until the exit callback runs, which keeps "never exited" apart from an exit with
  // status 0.
  std::optional<int> exitStatus;

  // The callbacks capture this and read the fields when called, so the fake must outlive the
  // returned system and must not move.
  elevation::ElevationSystem System() {
    return {
        [this] {
          calls.push_back("isElevated");
          return elevated;
        },
        [this]() -> platform::Result<std::string> {
          calls.push_back("executablePath");
          if (pathError) return platform::Error(*pathError);
          return std::string("C:\\Tools\\tarnwick-cli.exe");
        },
        [this] {
          calls.push_back("arguments");
          return arguments;
        },
        [this]() -> platform::Result<std::string> {
          calls.push_back("workingDirectory");
          if (directoryError) return platform::Error(*directoryError);
          return std::string("C:\\Users\\me\\cleaning");
        },
        [this](const std::string& executable, const std::vector<std::string>& given, const std::string& directory) {
          calls.push_back("startElevated");
          startedExecutable = executable;
          startedArguments = given;
          startedDirectory = directory;
          return started;
        },
        [this](int status) {
          calls.push_back("exit");
          exitStatus = status;
        },
    };
  }
};

TEST(EnsureElevated, DoesNothingMoreWhenAlreadyElevated) {
  FakeSystem fake;
  fake.elevated = true;
  EXPECT_FALSE(elevation::ensureElevatedWith(fake.System()));
  // Comparing the whole log also rules out a path lookup, a start or an exit after the first
  // question.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"isElevated"});
}

// Once a copy started, it is the run: this process ends with the status the
// start gives (Windows: 0 at once; POSIX: the copy's own, 128 + the signal's
// number when a signal ended it), and never does the work itself.
TEST(EnsureElevated, RestartsTheSameProgramInTheSameDirectoryAndEndsWithTheCopysStatus) {
  // The last value is 137, a copy ended by signal 9. Zero is in the list because success must
  // reach exit as well.
  for (int status : {0, 3, 128 + 9}) {
    FakeSystem fake;
    fake.started = status;
    EXPECT_FALSE(elevation::ensureElevatedWith(fake.System()));
    EXPECT_EQ(fake.startedExecutable, "C:\\Tools\\tarnwick-cli.exe");
    EXPECT_EQ(fake.startedArguments, fake.arguments);
    EXPECT_EQ(fake.startedDirectory, "C:\\Users\\me\\cleaning");
    EXPECT_EQ(fake.exitStatus, status);
    // Nothing more may be asked of the system once exit was called.
    EXPECT_EQ(fake.calls.back(), "exit");
  }
}

// No copy started: the error, and this process goes on by itself.
TEST(EnsureElevated, WrapsTheFailuresAndKeepsTheProcessRunning) {
  struct Case {
    const char* what;
    // Changes one field of a fresh fake, so a case fails at one step only.
    std::function<void(FakeSystem&)> arrange;
    std::string message;
    std::string cause;
  };
  const Case cases[] = {
      {"no executable path", [](FakeSystem& f) { f.pathError = "The specified module could not be found."; },
       "failed to get executable path: The specified module could not be found.",
       "The specified module could not be found."},
      {"no working directory", [](FakeSystem& f) { f.directoryError = "No such file or directory"; },
       "failed to get working directory: No such file or directory", "No such file or directory"},
      {"declined", [](FakeSystem& f) { f.started = platform::Error("The operation was canceled by the user."); },
       "failed to elevate: The operation was canceled by the user.", "The operation was canceled by the user."},
      {"launcher missing", [](FakeSystem& f) { f.started = platform::Error("pkexec: No such file or directory"); },
       "failed to elevate: pkexec: No such file or directory", "pkexec: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem fake;
    c.arrange(fake);
    auto error = elevation::ensureElevatedWith(fake.System());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), c.message);
    // ASSERT rather than EXPECT, because the next check dereferences the cause.
    ASSERT_NE(error->Cause(), nullptr);
    EXPECT_EQ(error->Cause()->Message(), c.cause);
    EXPECT_FALSE(fake.exitStatus);
    EXPECT_NE(fake.calls.back(), "exit");
  }
}

TEST(ElevationStep, RunsOnlyWithTheSwitchAndWarnsOnlyWhenNoCopyStarted) {
  FakeSystem unasked;
  std::ostringstream quiet;
  elevation::runElevationStepWith(false, unasked.System(), quiet);
  // Without the switch, not even isElevated is asked.
  EXPECT_TRUE(unasked.calls.empty());
  EXPECT_EQ(quiet.str(), "");

  FakeSystem elevated;
  elevated.elevated = true;
  std::ostringstream none;
  elevation::runElevationStepWith(true, elevated.System(), none);
  EXPECT_EQ(none.str(), "");
  EXPECT_FALSE(elevated.exitStatus);

  FakeSystem failedCopy;
  // A copy that started and then failed is still the run: its 3 goes to exit, and no warning is
  // due.
  failedCopy.started = 3;
  std::ostringstream noWarning;
  elevation::runElevationStepWith(true, failedCopy.System(), noWarning);
  EXPECT_EQ(noWarning.str(), "");
  EXPECT_EQ(failedCopy.exitStatus, 3);

  FakeSystem declined;
  declined.started = platform::Error("pkexec: authorization refused (exit status 126)");
  std::ostringstream warnings;
  elevation::runElevationStepWith(true, declined.System(), warnings);
  // Two prefixes stack up here: the step's own warning, then the "failed to elevate: " that
  // ensureElevatedWith puts before the cause.
  EXPECT_EQ(warnings.str(),
            "Warning: Failed to elevate privileges: failed to elevate: pkexec: authorization refused (exit status "
            "126)\n");
  EXPECT_FALSE(declined.exitStatus);
}

}  // namespace
