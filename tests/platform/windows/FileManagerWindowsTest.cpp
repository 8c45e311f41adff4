#include <gtest/gtest.h>

#include <string>

#include "platform/FileManager.h"
#include "platform/windows/WindowsFolder.h"

namespace {

// The system's own Windows folder names the program; the argument list
// itself is the pure function's, tested on every platform.
TEST(ShowInFileManager, StartsTheWindowsFoldersExplorerWithTheEntrySelected) {
  const std::string folder = platform::windows::WindowsFolder();
  ASSERT_FALSE(folder.empty());
  const platform::Command command = platform::ShowInFileManagerCommand("D:\\Pics\\2019,Rome");
  EXPECT_EQ(command.program, folder + "\\explorer.exe");
  EXPECT_TRUE(command.arguments.empty());
  EXPECT_EQ(command.nativeArguments, "/select,\"D:\\Pics\\2019,Rome\"");
}

}  // namespace
