/*
 * Checks how wrapped errors read and what they pass on: the message grows in front, while the
 * cause and its kind stay reachable from the outermost error.
 */
#include <gtest/gtest.h>

#include "platform/Error.h"

namespace {

TEST(Error, WrappingReadsAsOneLineAndKeepsTheCause) {
  platform::Error cause("open cleaner.ini: Permission denied");
  auto wrapped = platform::Error::Wrap("failed to open cleaner.ini", cause);
  EXPECT_EQ(wrapped.Message(), "failed to open cleaner.ini: open cleaner.ini: Permission denied");
  ASSERT_NE(wrapped.Cause(), nullptr);
  EXPECT_EQ(wrapped.Cause()->Message(), cause.Message());
  EXPECT_EQ(cause.Cause(), nullptr);
}

TEST(Error, WrappingKeepsTheKindOfTheCause) {
  platform::Error missing("stat x: No such file or directory", platform::ErrorKind::NotFound);
  // Two layers of wrapping show that the kind is handed on at each step, not just looked up one
  // level down.
  EXPECT_TRUE(platform::Error::Wrap("outer", platform::Error::Wrap("inner", missing)).IsNotFound());
  EXPECT_FALSE(platform::Error::Wrap("outer", platform::Error("other")).IsNotFound());
  const platform::Error declined = platform::Error::Wrap("outer", platform::Error("x", platform::ErrorKind::Cancelled));
  EXPECT_TRUE(declined.IsCancelled());
  // The kinds exclude each other, so a cancelled error must not also pass for a missing file.
  EXPECT_FALSE(declined.IsNotFound());
  EXPECT_FALSE(missing.IsCancelled());
}

}  // namespace
