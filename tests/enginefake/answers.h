// Records that answer from plain data: what a request, a frame, a menu, a
// drag or a download tells the viewer, and what the viewer sets on a
// response, continues on a callback or registers with a registrar. The
// slots the viewer calls are filled (every other slot stays a trap), and
// the record's owner (RecordInfo::owner) is the facts it answers from. The
// test engine builds its records on these and logs around them; the unit
// tests keep them on the stack.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cef_capi.h"
#include "tests/enginefake/records.h"
#include "tests/enginefake/strings.h"

namespace enginefake {

// Held while a slot writes facts and while the engine reads what was
// written: the viewer may call from any thread.
class FactsLock {
 public:
  FactsLock();
  ~FactsLock();
  FactsLock(const FactsLock&) = delete;
  FactsLock& operator=(const FactsLock&) = delete;
};

struct RequestFacts {
  std::wstring url;
  HeaderList headers;
  std::wstring method = L"GET";
  cef_transition_type_t transition = TT_LINK;
  std::wstring referrer;
  cef_referrer_policy_t referrer_policy = REFERRER_POLICY_DEFAULT;
};

// What the viewer set on a response: the values, and the setters in the
// order it called them.
struct ResponseFacts {
  int status = -1;
  std::wstring status_text;
  std::wstring mime_type;
  HeaderList headers;
  std::vector<std::string> calls;
};

// cont and cancel are counted; each also sets event, while there is one.
struct CallbackFacts {
  volatile LONG conts = 0;
  volatile LONG cancels = 0;
  HANDLE event = nullptr;
};

struct FrameFacts {
  long long id = 1;
  bool main = true;
  std::function<std::wstring()> url;
  // A new record, with its reference for the caller, or null.
  std::function<cef_frame_t*()> parent;
};

// A context menu: its entries' command ids, a separator as kSeparator.
struct MenuFacts {
  static const int kSeparator = -1;
  std::vector<int> ids;
  int clears = 0;
};

struct DragFacts {
  bool files = false;
};

// One download: the item's address and number, and its callback's
// cancels.
struct DownloadFacts {
  std::wstring url;
  uint32_t id = 1;
  volatile LONG cancels = 0;
};

// An entry of a browser's history.
struct NavigationEntryFacts {
  std::wstring display_url;
};

// A page's dialog: its callback's conts and the answer of the last.
struct JsDialogFacts {
  volatile LONG conts = 0;
  int success = -1;
};

struct RegistrarFacts {
  struct Scheme {
    std::wstring name;
    int is_standard, is_local, is_display_isolated;
  };
  std::vector<Scheme> schemes;
};

// Fills the record's slots that answer from its facts.
void Answer(cef_request_t* record);
void Answer(cef_response_t* record);
void Answer(cef_callback_t* record);
void Answer(cef_frame_t* record);
void Answer(cef_menu_model_t* record);
void Answer(cef_drag_data_t* record);
void Answer(cef_download_item_t* record);
void Answer(cef_download_item_callback_t* record);
void Answer(cef_jsdialog_callback_t* record);
void Answer(cef_navigation_entry_t* record);
void Answer(cef_scheme_registrar_t* record);

// The facts a record answers from, after the check that it is still
// referenced (method names the call in a report).
template <typename Facts, typename Struct>
Facts* FactsOf(Struct* record, const char* method) {
  RecordInfo* info = InfoOf(record);
  CheckLive(info, method);
  return static_cast<Facts*>(info->owner);
}

}  // namespace enginefake
