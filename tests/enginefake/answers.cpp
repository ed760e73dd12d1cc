#include "tests/enginefake/answers.h"

namespace enginefake {
namespace {

SRWLOCK g_facts_lock = SRWLOCK_INIT;

// ---- request

cef_string_userfree_t CEF_CALLBACK RequestGetUrl(cef_request_t* self) {
  return NewUserFreeString(FactsOf<RequestFacts>(self, "get_url")->url);
}
cef_string_userfree_t CEF_CALLBACK RequestGetMethod(cef_request_t* self) {
  return NewUserFreeString(FactsOf<RequestFacts>(self, "get_method")->method);
}
cef_string_userfree_t CEF_CALLBACK RequestGetReferrerUrl(cef_request_t* self) {
  return NewUserFreeString(FactsOf<RequestFacts>(self, "get_referrer_url")->referrer);
}
cef_referrer_policy_t CEF_CALLBACK RequestGetReferrerPolicy(cef_request_t* self) {
  return FactsOf<RequestFacts>(self, "get_referrer_policy")->referrer_policy;
}
cef_transition_type_t CEF_CALLBACK RequestGetTransitionType(cef_request_t* self) {
  return FactsOf<RequestFacts>(self, "get_transition_type")->transition;
}
// Appends; the map's own entries stay.
void CEF_CALLBACK RequestGetHeaderMap(cef_request_t* self, cef_string_multimap_t map) {
  MultimapAppend(map, "request.get_header_map",
                 FactsOf<RequestFacts>(self, "get_header_map")->headers);
}

// ---- response

// Records the setter's call (its name without "set_") and runs set.
template <typename Set>
void SetOnResponse(cef_response_t* self, const char* method, Set set) {
  ResponseFacts* facts = FactsOf<ResponseFacts>(self, method);
  FactsLock lock;
  facts->calls.push_back(method + 4);
  set(facts);
}
void CEF_CALLBACK ResponseSetStatus(cef_response_t* self, int status) {
  SetOnResponse(self, "set_status", [&](ResponseFacts* f) { f->status = status; });
}
void CEF_CALLBACK ResponseSetStatusText(cef_response_t* self, const cef_string_t* text) {
  std::wstring value = ToWide(text);
  SetOnResponse(self, "set_status_text", [&](ResponseFacts* f) { f->status_text = value; });
}
void CEF_CALLBACK ResponseSetMimeType(cef_response_t* self, const cef_string_t* type) {
  std::wstring value = ToWide(type);
  SetOnResponse(self, "set_mime_type", [&](ResponseFacts* f) { f->mime_type = value; });
}
void CEF_CALLBACK ResponseSetHeaderMap(cef_response_t* self, cef_string_multimap_t map) {
  HeaderList headers;
  const bool ok = MultimapRead(map, "response.set_header_map", &headers);
  SetOnResponse(self, "set_header_map", [&](ResponseFacts* f) {
    if (ok) f->headers = headers;
  });
}

// ---- callback

void Signal(CallbackFacts* facts) {
  FactsLock lock;
  if (facts->event != nullptr) SetEvent(facts->event);
}
void CEF_CALLBACK CallbackCont(cef_callback_t* self) {
  CallbackFacts* facts = FactsOf<CallbackFacts>(self, "cont");
  InterlockedIncrement(&facts->conts);
  Signal(facts);
}
void CEF_CALLBACK CallbackCancel(cef_callback_t* self) {
  CallbackFacts* facts = FactsOf<CallbackFacts>(self, "cancel");
  InterlockedIncrement(&facts->cancels);
  Signal(facts);
}

// ---- frame

int CEF_CALLBACK FrameIsMain(cef_frame_t* self) {
  return FactsOf<FrameFacts>(self, "is_main")->main ? 1 : 0;
}
int64 CEF_CALLBACK FrameGetIdentifier(cef_frame_t* self) {
  return FactsOf<FrameFacts>(self, "get_identifier")->id;
}
cef_frame_t* CEF_CALLBACK FrameGetParent(cef_frame_t* self) {
  FrameFacts* facts = FactsOf<FrameFacts>(self, "get_parent");
  return facts->parent ? facts->parent() : nullptr;
}
cef_string_userfree_t CEF_CALLBACK FrameGetUrl(cef_frame_t* self) {
  FrameFacts* facts = FactsOf<FrameFacts>(self, "get_url");
  return NewUserFreeString(facts->url ? facts->url() : std::wstring());
}

// ---- menu model

MenuFacts* Menu(cef_menu_model_t* self, const char* method) {
  return FactsOf<MenuFacts>(self, method);
}
bool InMenu(const MenuFacts* facts, int index) {
  return index >= 0 && index < static_cast<int>(facts->ids.size());
}
int CEF_CALLBACK MenuClear(cef_menu_model_t* self) {
  MenuFacts* facts = Menu(self, "clear");
  FactsLock lock;
  facts->ids.clear();
  ++facts->clears;
  return 1;
}
int CEF_CALLBACK MenuGetCount(cef_menu_model_t* self) {
  MenuFacts* facts = Menu(self, "get_count");
  FactsLock lock;
  return static_cast<int>(facts->ids.size());
}
int CEF_CALLBACK MenuRemoveAt(cef_menu_model_t* self, int index) {
  MenuFacts* facts = Menu(self, "remove_at");
  FactsLock lock;
  if (!InMenu(facts, index)) return 0;
  facts->ids.erase(facts->ids.begin() + index);
  return 1;
}
int CEF_CALLBACK MenuGetCommandIdAt(cef_menu_model_t* self, int index) {
  MenuFacts* facts = Menu(self, "get_command_id_at");
  FactsLock lock;
  return InMenu(facts, index) ? facts->ids[index] : -1;
}
cef_menu_item_type_t CEF_CALLBACK MenuGetTypeAt(cef_menu_model_t* self, int index) {
  MenuFacts* facts = Menu(self, "get_type_at");
  FactsLock lock;
  if (!InMenu(facts, index)) return MENUITEMTYPE_NONE;
  return facts->ids[index] == MenuFacts::kSeparator ? MENUITEMTYPE_SEPARATOR
                                                    : MENUITEMTYPE_COMMAND;
}

// ---- drag data, download

int CEF_CALLBACK DragIsFile(cef_drag_data_t* self) {
  return FactsOf<DragFacts>(self, "is_file")->files ? 1 : 0;
}
uint32_t CEF_CALLBACK DownloadGetId(cef_download_item_t* self) {
  return FactsOf<DownloadFacts>(self, "get_id")->id;
}
cef_string_userfree_t CEF_CALLBACK DownloadGetUrl(cef_download_item_t* self) {
  return NewUserFreeString(FactsOf<DownloadFacts>(self, "get_url")->url);
}
void CEF_CALLBACK DownloadCancel(cef_download_item_callback_t* self) {
  InterlockedIncrement(&FactsOf<DownloadFacts>(self, "cancel")->cancels);
}

// ---- history

cef_string_userfree_t CEF_CALLBACK EntryGetDisplayUrl(cef_navigation_entry_t* self) {
  return NewUserFreeString(FactsOf<NavigationEntryFacts>(self, "get_display_url")->display_url);
}

// ---- a page's dialog

void CEF_CALLBACK JsDialogCont(cef_jsdialog_callback_t* self, int success, const cef_string_t*) {
  JsDialogFacts* facts = FactsOf<JsDialogFacts>(self, "cont");
  FactsLock lock;
  facts->success = success;
  InterlockedIncrement(&facts->conts);
}

// ---- registrar

int CEF_CALLBACK RegistrarAdd(cef_scheme_registrar_t* self, const cef_string_t* name,
                              int is_standard, int is_local, int is_display_isolated) {
  RegistrarFacts* facts = FactsOf<RegistrarFacts>(self, "add_custom_scheme");
  std::wstring scheme = ToWide(name);
  FactsLock lock;
  facts->schemes.push_back({scheme, is_standard, is_local, is_display_isolated});
  return 1;
}

}  // namespace

FactsLock::FactsLock() { AcquireSRWLockExclusive(&g_facts_lock); }
FactsLock::~FactsLock() { ReleaseSRWLockExclusive(&g_facts_lock); }

void Answer(cef_request_t* r) {
  r->get_url = &RequestGetUrl;
  r->get_method = &RequestGetMethod;
  r->get_referrer_url = &RequestGetReferrerUrl;
  r->get_referrer_policy = &RequestGetReferrerPolicy;
  r->get_header_map = &RequestGetHeaderMap;
  r->get_transition_type = &RequestGetTransitionType;
}

void Answer(cef_response_t* r) {
  r->set_status = &ResponseSetStatus;
  r->set_status_text = &ResponseSetStatusText;
  r->set_mime_type = &ResponseSetMimeType;
  r->set_header_map = &ResponseSetHeaderMap;
}

void Answer(cef_callback_t* r) {
  r->cont = &CallbackCont;
  r->cancel = &CallbackCancel;
}

void Answer(cef_frame_t* r) {
  r->is_main = &FrameIsMain;
  r->get_identifier = &FrameGetIdentifier;
  r->get_parent = &FrameGetParent;
  r->get_url = &FrameGetUrl;
}

void Answer(cef_menu_model_t* r) {
  r->clear = &MenuClear;
  r->get_count = &MenuGetCount;
  r->remove_at = &MenuRemoveAt;
  r->get_command_id_at = &MenuGetCommandIdAt;
  r->get_type_at = &MenuGetTypeAt;
}

void Answer(cef_drag_data_t* r) { r->is_file = &DragIsFile; }
void Answer(cef_download_item_t* r) {
  r->get_id = &DownloadGetId;
  r->get_url = &DownloadGetUrl;
}
void Answer(cef_download_item_callback_t* r) { r->cancel = &DownloadCancel; }
void Answer(cef_jsdialog_callback_t* r) { r->cont = &JsDialogCont; }
void Answer(cef_navigation_entry_t* r) { r->get_display_url = &EntryGetDisplayUrl; }
void Answer(cef_scheme_registrar_t* r) { r->add_custom_scheme = &RegistrarAdd; }

}  // namespace enginefake
