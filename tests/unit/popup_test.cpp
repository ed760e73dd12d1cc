// The popup hand-off: what the shell is handed for a local address.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "policy/shell_filter.h"
#include "shell/popup.h"

namespace {

// The folders that exist, for the shell check.
bool FixtureFolder(const std::string& path) {
  return path == "C:\\Books\\" || path == "C:\\Books" || path == "C:\\Books\\.." ||
         path == "C:\\My.App";
}

TEST(ShellTarget, LocalAddressesAreHandedOnAsTheirPaths) {
  const struct {
    const wchar_t* url;
    const wchar_t* target;  // null: nothing is handed on
  } cases[] = {
      {L"local://C/Books/a.pdf?page=2#top", L"C:\\Books\\a.pdf"},
      {L"local://C/Books/a.pdf#top?x", L"C:\\Books\\a.pdf"},
      {L"LOCAL://C/Books/", L"C:\\Books\\"},
      {L"local://C/My%20Notes/a+b.txt", L"C:\\My Notes\\a b.txt"},
      // An escaped "?" or "#" is part of the name, cut or not.
      {L"local://C/a%3F.pdf?x", L"C:\\a?.pdf"},
      {L"local://C/a%23b.pdf#x", L"C:\\a#b.pdf"},
      // Decoded after the cut: an escape the cut splits is no escape.
      {L"local://C/a%2?x", nullptr},
      {L"local://C/a%zz.pdf", nullptr},
      {L"local:C/a.pdf", nullptr},
      {L"local://C", nullptr},
      // Every other address as it is.
      {L"http://example.test/a?b#c", L"http://example.test/a?b#c"},
      {L"file:///C:/a.pdf#x", L"file:///C:/a.pdf#x"},
      {L"C:\\a.pdf", L"C:\\a.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<std::wstring> target = HandedOnTarget(c.url);
    if (c.target == nullptr) {
      EXPECT_FALSE(target.has_value()) << target->c_str();
    } else {
      ASSERT_TRUE(target.has_value());
      EXPECT_EQ(*target, c.target);
    }
  }
  // The path then meets the filter of any plain path.
  EXPECT_TRUE(IsSafeShellTarget(ShellAddress(*HandedOnTarget(L"local://C/Books/a.pdf?x")), "",
                                &FixtureFolder));
  EXPECT_FALSE(IsSafeShellTarget(ShellAddress(*HandedOnTarget(L"local://C/Books/tool.exe#.pdf")),
                                 "", &FixtureFolder));
}

}  // namespace
