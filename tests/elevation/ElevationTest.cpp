#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "elevation/Elevation.h"

namespace {

// A system that records what elevation asks of it.
struct FakeSystem {
  bool elevated = false;
  std::optional<std::string> pathError;   // set: the executable path cannot be found
  std::optional<std::string> startError;  // set: the elevated start fails
  std::vector<std::string> arguments{"-elev", "", "-remove", "two words"};

  std::vector<std::string> calls;
  std::string startedExecutable;
  std::vector<std::string> startedArguments;
  std::optional<int> exitStatus;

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
        [this](const std::string& executable, const std::vector<std::string>& given) -> platform::MaybeError {
          calls.push_back("startElevated");
          startedExecutable = executable;
          startedArguments = given;
          if (startError) return platform::Error(*startError);
          return std::nullopt;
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
  EXPECT_EQ(fake.calls, std::vector<std::string>{"isElevated"});
}

TEST(EnsureElevated, RestartsTheSameProgramWithTheSameArgumentsAndEndsWithStatus0) {
  FakeSystem fake;
  EXPECT_FALSE(elevation::ensureElevatedWith(fake.System()));
  EXPECT_EQ(fake.startedExecutable, "C:\\Tools\\tarnwick-cli.exe");
  EXPECT_EQ(fake.startedArguments, fake.arguments);
  EXPECT_EQ(fake.exitStatus, 0);
  EXPECT_EQ(fake.calls.back(), "exit");
}

TEST(EnsureElevated, WrapsTheFailuresAndKeepsTheProcessRunning) {
  FakeSystem noPath;
  noPath.pathError = "The specified module could not be found.";
  auto pathError = elevation::ensureElevatedWith(noPath.System());
  ASSERT_TRUE(pathError);
  EXPECT_EQ(pathError->Message(), "failed to get executable path: The specified module could not be found.");
  ASSERT_NE(pathError->Cause(), nullptr);
  EXPECT_EQ(pathError->Cause()->Message(), "The specified module could not be found.");
  EXPECT_EQ(noPath.calls, (std::vector<std::string>{"isElevated", "executablePath"}));

  FakeSystem declined;
  declined.startError = "The operation was canceled by the user.";
  auto startError = elevation::ensureElevatedWith(declined.System());
  ASSERT_TRUE(startError);
  EXPECT_EQ(startError->Message(), "failed to elevate: The operation was canceled by the user.");
  EXPECT_FALSE(declined.exitStatus);
}

TEST(ElevationStep, RunsOnlyWithTheSwitchAndWarnsOnFailure) {
  FakeSystem unasked;
  std::ostringstream quiet;
  elevation::runElevationStepWith(false, unasked.System(), quiet);
  EXPECT_TRUE(unasked.calls.empty());
  EXPECT_EQ(quiet.str(), "");

  FakeSystem elevated;
  elevated.elevated = true;
  std::ostringstream none;
  elevation::runElevationStepWith(true, elevated.System(), none);
  EXPECT_EQ(none.str(), "");

  FakeSystem declined;
  declined.startError = "The operation was canceled by the user.";
  std::ostringstream warnings;
  elevation::runElevationStepWith(true, declined.System(), warnings);
  EXPECT_EQ(warnings.str(), "Warning: Failed to elevate privileges: failed to elevate: The operation was canceled by the user.\n");
  EXPECT_FALSE(declined.exitStatus);
}

}  // namespace
