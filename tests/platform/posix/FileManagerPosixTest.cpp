/*
 * Checks the command that shows a path in the file manager, without running it: xdg-open is given
 * the folder that holds the path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileManager.h"

namespace {

struct Case {
  const char* name;
  std::string path;
  std::string folder;  // what the desktop's opener is given
};

class ShowInFileManager : public testing::TestWithParam<Case> {};

TEST_P(ShowInFileManager, OpensTheFolderThatHoldsThePath) {
  const platform::Command command = platform::ShowInFileManagerCommand(GetParam().path);
  EXPECT_EQ(command.program, "xdg-open");
  EXPECT_EQ(command.arguments, std::vector<std::string>{GetParam().folder});
}

// A trailing separator does not count as an element, so "/home/bob/" opens "/home". The root has
// no parent and opens itself. Blanks need no quoting because the folder is a single argument.
INSTANTIATE_TEST_SUITE_P(Paths, ShowInFileManager,
                         testing::Values(Case{"Directory", "/home/bob/Music", "/home/bob"},
                                         Case{"Blanks", "/data/with blanks/inner dir", "/data/with blanks"},
                                         Case{"TrailingSeparator", "/home/bob/", "/home"},
                                         Case{"TopLevel", "/srv", "/"}, Case{"Root", "/", "/"}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
