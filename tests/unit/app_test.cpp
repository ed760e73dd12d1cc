// The GUI application's plain logic: which keys act, and the text of the
// last-chance report.
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "shell/app.h"

namespace {

TEST(KeyAction, OnlyTheBareKeysAct) {
  const struct {
    UINT key;
    bool shift, ctrl, alt;
    KeyAction action;
  } cases[] = {
      {VK_F11, false, false, false, KeyAction::kEnterFullscreen},
      {VK_ESCAPE, false, false, false, KeyAction::kExitFullscreen},
      {VK_F5, false, false, false, KeyAction::kReload},
      {VK_F11, true, false, false, KeyAction::kNone},
      {VK_F5, false, true, false, KeyAction::kNone},
      {VK_ESCAPE, true, false, false, KeyAction::kNone},
      {VK_F11, false, false, true, KeyAction::kNone},
      {VK_F5, true, true, true, KeyAction::kNone},
      {'A', false, false, false, KeyAction::kNone},
      {VK_F12, false, false, false, KeyAction::kNone},
      {VK_RETURN, false, false, false, KeyAction::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << c.shift << c.ctrl << c.alt);
    EXPECT_EQ(KeyActionFor(c.key, c.shift, c.ctrl, c.alt), c.action);
  }
}

TEST(ErrorTexts, LastChanceAndStandardReport) {
  const void* address = reinterpret_cast<const void*>(0x1A2B);
  std::wstring digits = sizeof(void*) == 8 ? L"0000000000001A2B" : L"00001A2B";
  EXPECT_EQ(LastChanceText(L"ECefException", L"viewer.exe", address,
                           L"Invalid CEF Library version"),
            L"Exception ECefException in module viewer.exe at " + digits +
                L".\r\nInvalid CEF Library version.\r\n");
  EXPECT_EQ(LastChanceText(L"Exception", L"viewer.exe", address, L"Done."),
            L"Exception Exception in module viewer.exe at " + digits +
                L".\r\nDone.\r\n");
  EXPECT_EQ(LastChanceText(L"Exception", L"viewer.exe", address, L""),
            L"Exception Exception in module viewer.exe at " + digits + L".\r\n\r\n");
  EXPECT_EQ(WithFullStop(L"abc"), L"abc.");
  EXPECT_EQ(WithFullStop(L"abc."), L"abc.");
  EXPECT_EQ(WithFullStop(L""), L"");
}

}  // namespace
