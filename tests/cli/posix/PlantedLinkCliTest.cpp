// Links another user plants in the shared /tmp at the names the console
// program uses there, tried as root, as an attacker would have it run: in a
// mount namespace of the test's own with a /tmp of its own, so that nothing
// outside is ever at stake.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileText.h"
#include "ForkedChild.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534;

// The root-only directory's entries with their contents.
std::map<std::string, std::string> Contents(const std::string& directory) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(directory)) {
    contents[entry.path().filename().string()] = testsupport::ReadFileText(entry.path().string());
  }
  return contents;
}

// In the child: a fresh /tmp holding a root-only directory and, at `linkName`,
// a link to it owned by another user; then the program's run. Empty when
// the directory came through untouched, "skip: ..." where no namespace can
// be had, else what went wrong.
std::string RunWithPlantedLink(const std::string& linkName, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment, const std::string& refusal) {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("skip: private mounts: ") + std::strerror(errno);
  }
  if (::mount("tarnwick-test", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
    return std::string("skip: tmpfs on /tmp: ") + std::strerror(errno);
  }
  const std::string secret = "/tmp/root-only";
  const std::string link = "/tmp/" + linkName;
  const std::map<std::string, std::string> before{{"dummy_001.tmp", "precious"}, {"notes.txt", "kept"}};
  if (::mkdir(secret.c_str(), 0700) != 0 || ::mkdir("/tmp/work", 0755) != 0) return "mkdir failed";
  for (const auto& [name, text] : before) {
    if (platform::WriteWholeFile(secret + "/" + name, text)) return "cannot write " + name;
  }
  if (::symlink(secret.c_str(), link.c_str()) != 0 || ::lchown(link.c_str(), kOtherUser, kOtherUser) != 0) {
    return std::string("cannot plant the link: ") + std::strerror(errno);
  }

  const testsupport::ProcessOutcome outcome =
      testsupport::RunProgram(TARNWICK_CLI_PATH, arguments, "/tmp/work", environment);
  std::string problems;
  if (outcome.exitStatus != 0) problems += "exit status " + std::to_string(outcome.exitStatus) + "\n";
  if (Contents(secret) != before) problems += "the root-only directory changed\n";
  // The link itself may go as junk of the temporary folder: only what it leads to matters.
  if (outcome.standardOutput.find("Found: " + link + "/") != std::string::npos) problems += "listed through it\n";
  if (outcome.standardOutput.find("\n  - " + refusal + "\n") == std::string::npos) problems += "no reason given\n";
  return problems.empty() ? problems : problems + outcome.standardOutput + outcome.standardError;
}

TEST(PlantedLinks, NothingALinkInTheSharedTemporaryDirectoryLeadsToIsWrittenOrRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "as another user, the planted link's target is out of reach anyway";
  const std::string notFollowed = ": a link, not followed here";
  const std::string simulation = "/tmp/temp22";
  const struct {
    const char* name;
    const char* linkName;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string refusal;  // as listed among the scan's errors
  } cases[] = {
      // The fixed simulation directory, filled with dummy files and emptied.
      {"simulation directory by switches",
       "temp22",
       {"-simul", "-testcreate", "-scan", "-remove"},
       {"TMPDIR=/tmp"},
       "Error scanning " + simulation + ": open " + simulation + notFollowed},
      {"simulation directory by the environment",
       "temp22",
       {"-scan", "-remove"},
       {"TMPDIR=/tmp", "TARNWICK_SIMULATE=1", "TARNWICK_TESTCREATE=1"},
       "Error scanning " + simulation + ": open " + simulation + notFollowed},
      // The built-in Temp child of the temporary directory, without cleaner.ini.
      {"Temp child",
       "Temp",
       {"-scan", "-remove"},
       {"TMPDIR=/tmp"},
       "Error scanning /tmp/Temp: open /tmp/Temp" + notFollowed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string outcome =
        testsupport::RunInChild([&] { return RunWithPlantedLink(c.linkName, c.arguments, c.environment, c.refusal); });
    if (outcome.starts_with("skip: ")) GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
  }
}

}  // namespace
