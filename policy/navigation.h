// Where the main frame may go: the pages a publication is made of stay in
// the viewer; everything else is cancelled, and what the reader asked for
// goes to the system instead. A dead page comes back a few times, not for
// ever.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

// A navigation as the engine announces it, before it begins.
struct Navigation {
  std::wstring url;
  std::wstring method;       // "GET", "POST", ...
  std::wstring current_url;  // the frame's address before it
  std::wstring referrer;     // the address of the page that asked, if it told
  bool referrer_hidden = false;  // the page that asked hid its address
  unsigned transition = 0;   // cef_transition_type_t
  int64_t frame_id = 0;
  bool is_main = false;
  bool is_redirect = false;
};

// Whether a local: address names an existing folder.
using LocalFolderTest = std::function<bool(const std::wstring& local_url)>;

// Whether the main frame may show url: a file: address on this machine (no
// host, or home_host, the publication's own) naming an HTML document
// (.htm, .html, .xhtml), a local: address naming an HTML document or a
// folder, or current_url with another fragment. Query and fragment do not
// count for the document's type.
bool StaysInViewer(const std::wstring& url, const std::wstring& current_url,
                   const std::wstring& home_host, const LocalFolderTest& is_folder);

// about:blank and data: addresses: a blank page, never the publication.
bool IsBlankAddress(const std::wstring& url);

enum class NavigationVerdict {
  kStay,     // the navigation goes on
  kCancel,   // cancelled, nothing else
  kHandOff,  // cancelled, its address offered to the shell
};

// How long after the reader's own click, key or touch a navigation counts as
// one the reader asked for: the second the engine's popup blocker gives a
// gesture. A button whose click handler sets location.href is well inside
// it; a script's click loop or a timer with nobody near is not.
const uint64_t kReaderGestureMs = 1000;

// Hand-offs of navigations to the shell, at most one in this time.
const uint64_t kHandOffIntervalMs = 1000;

// Whether input at input_ms (0: none yet) came at most kReaderGestureMs
// before now_ms.
bool ReaderAskedAt(uint64_t input_ms, uint64_t now_ms);

// The verdict on a navigation. Frames other than the main frame go where
// they like; the main frame stays on the publication's pages. Of what is
// cancelled only a GET the reader asked for (reader_asked) goes to the
// shell: a POST, and whatever a page does by itself, do not; nor does an
// address that begins with a drive letter, which only a page from
// elsewhere makes of a path (the publication's file: pages make file:
// addresses of them).
NavigationVerdict JudgeNavigation(const Navigation& navigation, bool reader_asked,
                                  const std::wstring& home_host,
                                  const LocalFolderTest& is_folder);

// At most one event per interval: a page cannot open the reader's browser
// again and again.
class RateGate {
 public:
  explicit RateGate(uint64_t interval_ms) : interval_ms_(interval_ms) {}
  // True, and the interval starts again, when the last pass was at least
  // the interval before now_ms.
  bool Pass(uint64_t now_ms);

 private:
  uint64_t interval_ms_;
  bool passed_ = false;
  uint64_t last_ms_ = 0;
};

// At most count events within any window of window_ms.
class Budget {
 public:
  Budget(size_t count, uint64_t window_ms) : count_(count), window_ms_(window_ms) {}
  // True, and the event is counted, while fewer than count were taken in
  // the window before now_ms.
  bool Take(uint64_t now_ms);

 private:
  size_t count_;
  uint64_t window_ms_;
  std::deque<uint64_t> taken_;
};

// What the viewer remembers of the main frame's loads, for a page that went
// blank or foreign or whose renderer died. Not locked: its owner guards it.
struct PageMemory {
  bool publication_loaded = false;  // a load other than a blank one began
  std::wstring last_staying;        // the last load the rule lets stay

  // Notes a main-frame load of url, which the rule lets stay or not; true
  // when the page must be brought back: a document that may not stay,
  // other than the blank page before the publication's first load.
  bool NoteLoadStart(const std::wstring& url, bool stays);
};

// The address to load when a page is lost: the frame's own address where it
// may stay (its fragment kept), else the last address that could, else the
// publication.
std::wstring AddressToRestore(const std::wstring& frame_url, bool frame_url_stays,
                              const PageMemory& memory, const std::wstring& publication);
