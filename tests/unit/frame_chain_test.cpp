// The engine's frames as the frame rule reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/frame_chain.h"
#include "tests/unit/fake_engine.h"

namespace {

TEST(FrameRegistry, ChainOfEngineFrames) {
  fake::Frame main(1, L"file:///C:/pub/flipbook.html");
  fake::Frame iframe(2, L"about:blank", &main);
  fake::Frame child(3, L"", &iframe);
  const std::vector<FrameLink> chain = FrameChainOf(child.get());
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ((std::vector<int64_t>{chain[0].id, chain[1].id, chain[2].id}),
            (std::vector<int64_t>{3, 2, 1}));
  EXPECT_EQ((std::vector<bool>{chain[0].is_main, chain[1].is_main, chain[2].is_main}),
            (std::vector<bool>{false, false, true}));
  EXPECT_EQ(chain[2].url, L"file:///C:/pub/flipbook.html");
  // Every parent handed out came back; the frame itself stays the caller's.
  fake::ExpectAllReturned(main, "main frame");
  fake::ExpectAllReturned(iframe, "iframe");
  fake::ExpectAllReturned(child, "child");
  EXPECT_TRUE(FrameChainOf(nullptr).empty());
}

}  // namespace
