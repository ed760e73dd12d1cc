// The engine's frames as the frame rule reads them.
#pragma once

#include <vector>

#include "engine/cef_capi.h"
#include "policy/frames.h"

// The chain of a frame the engine handed over (the caller keeps its
// reference): the frame and its parents up to the main frame. Empty for no
// frame; it ends early where the engine gives no parent.
std::vector<FrameLink> FrameChainOf(cef_frame_t* frame);

// ChainIsPublication for a frame the engine handed over, with Frames().
bool FrameIsPublication(cef_frame_t* frame);
