// Which frames are the publication's own. A web page shown in a frame of the
// publication must not read the reader's files, and the engine names, for
// each request of the local scheme, the frame that asks. A frame's address
// is no guide on its own: on the I/O thread it changes only once the GUI
// thread has handled the commit, so a web document's first requests would be
// judged by the page before it. What decides is where the frame was sent,
// recorded on the GUI thread before the navigation's request starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// What an address makes of the document a frame shows.
enum class AddressKind {
  kLocal,    // file:, local:, a drive path, a blob: made by either
  kInherit,  // empty, about:blank, about:srcdoc, data: : its parent's document
  kOther,    // everything else, the web above all
};
AddressKind KindOfAddress(const std::wstring& url);

// No page nests frames this deep; a chain that seems to is not believed.
const size_t kMaxChain = 64;

// One frame as the engine reports it.
struct FrameLink {
  int64_t id = -1;  // negative: unknown
  bool is_main = false;
  std::wstring url;
};

// The frames that were ever sent to an address that is not the
// publication's. A marked frame stays marked for the rest of its life: a
// frame of the publication that went to the web does not come back. Marked
// on the GUI thread, asked on the engine's threads.
class FrameRegistry {
 public:
  // Records where the frame is sent; marks it unless url is kLocal or
  // kInherit.
  void SentTo(int64_t frame_id, const std::wstring& url);
  bool IsMarked(int64_t frame_id) const;
  // Whether the last address the frame was sent to is kLocal: until the
  // commit reaches the engine's threads, the frame still shows the address
  // before it (about:blank for a new one) while its document's first
  // requests are made.
  bool WasSentToLocal(int64_t frame_id) const;
  // The frame began to show a document the main-frame rule would not keep
  // (a data: page, about:blank after the publication, a source view),
  // which no navigation of ours sent it to: it and its frames are not the
  // publication's until the frame is sent to a kLocal address again.
  void ShowsForeign(int64_t frame_id);
  bool IsForeign(int64_t frame_id) const;

 private:
  mutable std::mutex lock_;
  std::unordered_set<int64_t> marked_;
  std::unordered_set<int64_t> sent_local_;
  std::unordered_set<int64_t> foreign_;
};

// The viewer's one registry.
FrameRegistry& Frames();

// For on_before_browse: the frame (by get_identifier) is about to be sent
// to url.
void MarkFrameSentTo(int64_t frame_id, const std::wstring& url);

// Whether requests of the frame chain[0] are the publication's: chain[0]
// asks, every next one is the parent of the one before, the last is the
// main frame. No frame of it was marked or shows a foreign document, none
// shows an address of kind kOther, and the nearest that is not kInherit is
// kLocal (a frame that shows a kInherit address but was last sent to a
// kLocal one counts as kLocal). A main frame has nothing to inherit from:
// showing data: it is never the publication's. No frame, a chain that ends
// before the main frame, or a frame without an identifier: not the
// publication's.
bool ChainIsPublication(const std::vector<FrameLink>& chain, const FrameRegistry& registry);
