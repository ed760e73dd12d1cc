// One viewer per program folder: which starts count as the engine's
// sub-processes, the names the folder's identity gives, and what a start
// does given what it found of a running viewer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/single_instance.h"

namespace {

TEST(EngineSubprocess, TheTypeSwitchAnywhereInAnySpelling) {
  const struct {
    std::vector<std::wstring> args;
    bool subprocess;
  } cases[] = {
      {{}, false},
      {{L"--type=renderer"}, true},
      {{L"--lang=en", L"--type=gpu-process", L"--channel=1"}, true},
      {{L"--TYPE=renderer"}, true},
      {{L"-type=renderer"}, true},
      {{L"/type=renderer"}, true},
      {{L"--type="}, true},
      {{L"--engine-switch=on"}, false},
      {{L"--typeface=x"}, false},
      {{L"--type"}, false},
      {{L"x--type=renderer"}, false},
      {{L"C:\\pubs\\--type=renderer"}, false},
  };
  for (const auto& c : cases) {
    std::wstring joined;
    for (const auto& a : c.args) joined += a + L" ";
    SCOPED_TRACE(testing::Message() << std::string(joined.begin(), joined.end()));
    EXPECT_EQ(IsEngineSubprocess(c.args), c.subprocess);
  }
}

TEST(InstanceNames, EveryBitOfTheIdentityInTheSessionNamespace) {
  const struct {
    FolderIdentity folder;
    const wchar_t* mutex;
  } cases[] = {
      {{0, 0, 0}, L"Local\\FlipbookViewer.00000000.0000000000000000"},
      {{0x52000000, 0, 0xA7273B}, L"Local\\FlipbookViewer.52000000.0000000000A7273B"},
      {{0x52000000, 1, 0xA7273B}, L"Local\\FlipbookViewer.52000000.0000000100A7273B"},
      {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
       L"Local\\FlipbookViewer.FFFFFFFF.FFFFFFFFFFFFFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.folder.volume_serial << " " << c.folder.index_high
                                    << " " << c.folder.index_low);
    const InstanceNames names = InstanceNamesFor(c.folder);
    EXPECT_EQ(names.mutex, c.mutex);
    EXPECT_EQ(names.owner, std::wstring(c.mutex) + L".owner");
  }
}

TEST(NextStartStep, WaitsBoundedForAWindowThatAnswers) {
  const DWORD bound = kRunningViewerWaitMs;
  const struct {
    bool claimed, found, answers;
    DWORD waited;
    StartStep step;
  } cases[] = {
      // The first start, or the running viewer has ended meanwhile.
      {true, false, false, 0, StartStep::kStart},
      {true, true, true, 100, StartStep::kStart},
      // Its window is up and answers, at once or late in the wait.
      {false, true, true, 0, StartStep::kBringForward},
      {false, true, true, bound + 700, StartStep::kBringForward},
      // Starting (no window yet) or closing (none left): wait, then go on.
      {false, false, false, 0, StartStep::kWait},
      {false, false, false, bound - 1, StartStep::kWait},
      {false, false, false, bound, StartStep::kStart},
      // A window whose thread does not answer is waited for the same way.
      {false, true, false, 600, StartStep::kWait},
      {false, true, false, bound + 500, StartStep::kStart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.claimed << c.found << c.answers << " " << c.waited);
    RunningViewer seen;
    seen.claimed = c.claimed;
    seen.window_found = c.found;
    seen.window_answers = c.answers;
    seen.waited_ms = c.waited;
    EXPECT_EQ(NextStartStep(seen, bound), c.step);
  }
}

}  // namespace
