#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileManager.h"

namespace {

// Explorer gets "/select," and the path as two arguments; the quoting of a
// path with blanks is left to the process start.
TEST(ShowInFileManager, StartsExplorerWithTheEntrySelected) {
  for (const std::string path : {"C:\\Users\\Bob", "C:\\Program Files\\Some App", "D:\\"}) {
    const platform::Command command = platform::ShowInFileManagerCommand(path);
    EXPECT_EQ(command.program, "explorer");
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"/select,", path}));
  }
}

}  // namespace
