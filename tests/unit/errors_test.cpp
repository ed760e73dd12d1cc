// The system's error texts as the reports show them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/errors.h"

namespace {

TEST(ErrorTexts, SystemErrors) {
  EXPECT_EQ(OSErrorText(0), L"A call to an OS function failed");
  std::wstring text = OSErrorText(ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(text.find(L"System Error.  Code: 126.\r\n"), 0u) << text.c_str();
  std::wstring reason = SysErrorMessage(ERROR_MOD_NOT_FOUND);
  ASSERT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), L'.');
  EXPECT_GT(reason.back(), L' ');
}

}  // namespace
