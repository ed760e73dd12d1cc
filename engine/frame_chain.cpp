#include "engine/frame_chain.h"

#include "engine/cef_ref.h"
#include "engine/cef_string.h"

std::vector<FrameLink> FrameChainOf(cef_frame_t* frame) {
  std::vector<FrameLink> chain;
  CefPtr<cef_frame_t> current = CefPtr<cef_frame_t>::Share(frame);
  while (current && chain.size() <= kMaxChain) {
    cef_frame_t* f = current.get();
    FrameLink link;
    link.id = f->get_identifier(f);
    link.is_main = f->is_main(f) != 0;
    link.url = TakeUserFreeString(f->get_url(f));
    chain.push_back(link);
    if (link.is_main) break;
    current = CefPtr<cef_frame_t>::Adopt(f->get_parent(f));
  }
  return chain;
}

bool FrameIsPublication(cef_frame_t* frame) {
  return ChainIsPublication(FrameChainOf(frame), Frames());
}
