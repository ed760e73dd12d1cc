// What a page may do to the reader, in one place. The publication keeps
// what a book is given: its popups, its links out of the book on the
// reader's click, its own boxes. A web page shown inside the book, and a
// document the book would not keep in the window, get no more than a
// browser gives a web page: nothing reaches the reader's system without the
// reader's own click or key, and no box keeps the reader from the book.
// Plain logic over what the engine tells of each request; not locked, its
// owner guards it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/file_kind.h"
#include "policy/navigation.h"

// The path a local address names (a file: or local: address, a full path),
// in full; empty for any other address, and for one that names no path.
using PathOfAddress = std::function<std::wstring(const std::wstring& url)>;
using FileKindTest = std::function<FileKind(const std::wstring& path)>;

struct PageRulesSettings {
  std::wstring publication;  // the address the book starts at
  std::wstring home_host;    // the file host of its folder when on a share
  std::wstring folder;       // its folder, a full path with its separator
  PathOfAddress path_of;
  FileKindTest kind_of;
};

// The frame the reader's input went to: the one that had the focus.
struct InputTarget {
  bool publication = false;  // a frame of the book's own
  std::wstring origin;       // OriginOf its address, for a web frame
};

// How often a web page's boxes may come before the rest are answered
// unshown, as a browser offers to "prevent this page from creating
// additional dialogs".
const size_t kDialogsPerWindow = 3;
const uint64_t kDialogWindowMs = 10000;
// A download of the same address again within this time of the last try
// belongs to the same burst, which goes on once.
const uint64_t kDownloadBurstMs = 3000;

class PageRules {
 public:
  explicit PageRules(PageRulesSettings settings);

  // The reader pressed or let go of a key or a button, or touched, at
  // now_ms, with target focused.
  void NoteInput(uint64_t now_ms, const InputTarget& target);

  // Whether the main frame may show url: StaysInViewer with the book's host
  // and folders.
  bool Stays(const std::wstring& url, const std::wstring& current_url = std::wstring()) const;

  // A navigation before it begins. A web page's navigation of the top (its
  // referrer is a web address, or it hid its referrer) goes to the shell
  // only when the reader's last input, within kReaderGestureMs, went to a
  // web page of that origin; any other by JudgeNavigation's rule. Hand-offs
  // at most once a second; none while the window shows a foreign document.
  NavigationVerdict Browse(const Navigation& navigation, uint64_t now_ms);

  // Whether a popup's address (also a link the reader opens in a tab of
  // its own) goes on to the shell: every one of the book's, a web page's
  // only when the engine saw the reader's gesture make it and it is a web,
  // mail or phone address; none while the window shows a foreign document.
  bool Popup(const std::wstring& url, bool from_publication, bool user_gesture) const;

  // Whether a download's address goes on to the shell. Nothing tells who
  // started one, so each needs the reader's own input, as a hand-off of a
  // navigation does; a local one must name a file inside the book's
  // folder; an address tried again within kDownloadBurstMs of its last try
  // does not go on again.
  bool Download(const std::wstring& url, uint64_t now_ms);

  // Whether a page's alert, confirm or prompt box is shown: the book's
  // always (origin_url is the asking frame's origin); a web page's until it
  // has shown kDialogsPerWindow within kDialogWindowMs, then never again
  // until the book loads anew; a foreign document's never.
  bool ShowDialog(const std::wstring& origin_url, uint64_t now_ms);

  // Whether the "leave this page?" box of the page shown at url is answered
  // "leave" for the reader: a page the book would not keep keeps nobody.
  bool LeaveWithoutAsking(const std::wstring& url) const;

  // The main frame began to load url; true when that is a foreign document
  // and the book must come back. From then until a page of the book begins
  // to load, nothing the window shows reaches the shell.
  bool MainFrameLoadStart(const std::wstring& url);
  // The main frame's load of url ended; true when the window still shows a
  // foreign document: the book did not come back, and is loaded again.
  bool MainFrameLoadEnd(const std::wstring& url) const;
  bool ShowsForeign() const { return foreign_; }

  // Where the book comes back to: the frame's address where it may stay,
  // else the last page of the book shown, else the book's start.
  std::wstring AddressToRestore(const std::wstring& frame_url) const;

 private:
  bool IsLocalFolder(const std::wstring& local_url) const;
  bool InsideFolder(const std::wstring& path) const;

  struct DialogCount {
    Budget shown{kDialogsPerWindow, kDialogWindowMs};
    bool silenced = false;
  };

  PageRulesSettings settings_;
  uint64_t input_ms_ = 0;  // 0: none yet
  InputTarget input_;
  RateGate hand_offs_{kHandOffIntervalMs};
  PageMemory memory_;
  bool foreign_ = false;
  std::map<std::wstring, uint64_t> downloads_;  // address: its last try
  std::map<std::wstring, DialogCount> dialogs_;  // by origin
};
