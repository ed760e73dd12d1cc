// The commands that make the engine ask the viewer's context menu, drag and
// download handlers, as the engine asks them when the reader right-clicks,
// drags something onto the window or follows a download link (syntax at the
// top of commands.cpp, events at the top of testcef.cpp).
#include <memory>
#include <string>
#include <vector>

#include "tests/testengine/testcef.h"

namespace {

const int kSeparator = enginefake::MenuFacts::kSeparator;

// The engine's own menu for what was clicked, by command id: the page's
// menu for a page, a link and an image alike; Copy for a selection; the
// edit commands in an editable field, with the spelling entries before
// them for a misspelled word; custom entries of a plugin.
struct MenuKind {
  const char* name;
  std::vector<int> ids;
};
const MenuKind kMenus[] = {
    {"page", {100, 101, kSeparator, 131, 132}},
    {"link", {100, 101, kSeparator, 131, 132}},
    {"image", {100, 101, kSeparator, 131, 132}},
    {"selection", {113}},
    {"editable", {110, 111, kSeparator, 112, 113, 114, 115, kSeparator, 116}},
    {"misspelled",
     {200, 201, kSeparator, 206, kSeparator, 110, 111, kSeparator, 112, 113, 114, 115,
      kSeparator, 116}},
    {"plugin", {220, kSeparator, 221}},
};

std::string IdList(const std::vector<int>& ids) {
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ',';
    out += ids[i] == kSeparator ? std::string("-") : std::to_string(ids[i]);
  }
  return out;
}

// ---- context-menu ----------------------------------------------------------

using MenuObj = EngineObject<cef_menu_model_t, enginefake::MenuFacts>;

// The params say nothing the viewer asks: every slot stays a trap.
using ParamsObj = EngineObject<cef_context_menu_params_t, void>;

void RunContextMenuNow(const MenuKind& kind) {
  cef_client_t* client = nullptr;
  BrowserCore* core = PickBrowser(&client);
  if (core == nullptr || client == nullptr) {
    Log("context-menu-skipped").Word("kind", kind.name).Word("reason", "no-browser");
    if (client != nullptr) ViewerRelease(client);
    return;
  }
  cef_context_menu_handler_t* handler =
      TE_SLOT(client, get_context_menu_handler) ? client->get_context_menu_handler(client) : nullptr;
  LogLine line("context-menu-result");
  line.Int("browser", core->id).Word("kind", kind.name).Utf8("before", IdList(kind.ids));
  if (!TE_SLOT(handler, on_before_context_menu)) {
    line.Int("handler", handler != nullptr ? 1 : 0).Int("called", 0);
    if (handler != nullptr) ViewerRelease(handler);
    ViewerRelease(client);
    return;
  }
  std::vector<ObjectInfo*> passed;
  cef_browser_t* browser = NewBrowserRecord(core);
  cef_frame_t* frame = NewFrameRecord(core);
  ParamsObj* params = ParamsObj::Create("context-menu-params", core->id, nullptr);
  MenuObj* model = NewAnswering<cef_menu_model_t>("menu-model", core->id,
                                                  new enginefake::MenuFacts{kind.ids});
  passed = {InfoOf(browser), InfoOf(frame), &params->info, &model->info};
  handler->on_before_context_menu(handler, browser, frame, &params->record, &model->record);
  std::vector<int> left;
  int clears;
  {
    enginefake::FactsLock lock;
    left = model->data->ids;
    clears = model->data->clears;
  }
  const std::string leaked = Unreleased(passed);
  line.Int("handler", 1)
      .Int("called", 1)
      .Utf8("left", IdList(left))
      .Int("clears", clears)
      .Int("released", leaked.empty() ? 1 : 0)
      .Utf8("leaked", leaked)
      .Int("handler_deleted", ViewerRelease(handler));
  ViewerRelease(client);
}

// ---- drag-enter ------------------------------------------------------------

void RunDragEnterNow(bool files) {
  cef_client_t* client = nullptr;
  BrowserCore* core = PickBrowser(&client);
  if (core == nullptr || client == nullptr) {
    Log("drag-enter-skipped").Int("files", files ? 1 : 0).Word("reason", "no-browser");
    if (client != nullptr) ViewerRelease(client);
    return;
  }
  cef_drag_handler_t* handler = TE_SLOT(client, get_drag_handler) ? client->get_drag_handler(client) : nullptr;
  LogLine line("drag-enter-result");
  line.Int("browser", core->id).Int("files", files ? 1 : 0);
  if (!TE_SLOT(handler, on_drag_enter)) {
    line.Int("handler", handler != nullptr ? 1 : 0).Int("called", 0);
    if (handler != nullptr) ViewerRelease(handler);
    ViewerRelease(client);
    return;
  }
  cef_browser_t* browser = NewBrowserRecord(core);
  // A file dragged from the desktop, or a link dragged from another page.
  auto* data = NewAnswering<cef_drag_data_t>("drag-data", core->id,
                                             new enginefake::DragFacts{files});
  const std::vector<ObjectInfo*> passed = {InfoOf(browser), &data->info};
  const int result = handler->on_drag_enter(
      handler, browser, &data->record,
      static_cast<cef_drag_operations_mask_t>(DRAG_OPERATION_COPY | DRAG_OPERATION_LINK |
                                              DRAG_OPERATION_MOVE));
  const std::string leaked = Unreleased(passed);
  line.Int("handler", 1)
      .Int("called", 1)
      .Int("result", result)
      .Int("released", leaked.empty() ? 1 : 0)
      .Utf8("leaked", leaked)
      .Int("handler_deleted", ViewerRelease(handler));
  ViewerRelease(client);
}

// ---- download --------------------------------------------------------------

// The before-download callback's conts, beside the download's own facts.
struct DownloadData : enginefake::DownloadFacts {
  volatile LONG conts = 0;
};
using BeforeObj = EngineObject<cef_before_download_callback_t, DownloadData>;

// A continued download would be written where the viewer says: it never
// may be.
void CEF_CALLBACK BeforeCont(cef_before_download_callback_t* self, const cef_string_t* path,
                             int show_dialog) {
  BeforeObj* o = BeforeObj::From(self);
  CheckLive(&o->info, "cont");
  InterlockedIncrement(&o->data->conts);
  Log("download-cont").Str("path", path).Int("show_dialog", show_dialog);
}

cef_download_item_t* NewItem(BrowserCore* core, DownloadData* data) {
  return &NewAnswering<cef_download_item_t, enginefake::DownloadFacts>("download-item",
                                                                        core->id, data)
              ->record;
}

// One on_download_updated with new records of the item and its callback.
void ReportDownload(BrowserCore* core, cef_download_handler_t* handler, DownloadData* data,
                    std::vector<ObjectInfo*>& passed) {
  cef_browser_t* b = NewBrowserRecord(core);
  cef_download_item_t* i = NewItem(core, data);
  auto* cb = NewAnswering<cef_download_item_callback_t, enginefake::DownloadFacts>(
      "download-item-callback", core->id, data);
  passed.insert(passed.end(), {InfoOf(b), InfoOf(i), &cb->info});
  handler->on_download_updated(handler, b, i, &cb->record);
}

void RunDownloadNow(const std::wstring& url, long long updates, bool early, bool input) {
  cef_client_t* client = nullptr;
  BrowserCore* core = PickBrowser(&client);
  if (core == nullptr || client == nullptr) {
    Log("download-skipped").Str("url", url).Word("reason", "no-browser");
    if (client != nullptr) ViewerRelease(client);
    return;
  }
  cef_download_handler_t* handler = TE_SLOT(client, get_download_handler) ? client->get_download_handler(client) : nullptr;
  LogLine line("download-result");
  line.Int("browser", core->id).Str("url", url).Int("input", input ? 1 : 0);
  if (!TE_SLOT(handler, on_before_download)) {
    line.Int("handler", handler != nullptr ? 1 : 0).Int("called", 0);
    if (handler != nullptr) ViewerRelease(handler);
    ViewerRelease(client);
    return;
  }
  // Each download has a number of its own, as the engine's do.
  static volatile LONG downloads = 0;
  auto* data = new DownloadData();
  data->url = url;
  data->id = static_cast<uint32_t>(InterlockedIncrement(&downloads));
  std::vector<ObjectInfo*> passed;
  // The engine may report on a download before it asks where it goes; one
  // cancelled then is never asked about.
  long long updated = 0;
  const bool reports = TE_SLOT(handler, on_download_updated);
  if (early && reports) {
    ReportDownload(core, handler, data, passed);
    ++updated;
  }
  const bool asked = data->cancels == 0;
  if (asked) {
    cef_browser_t* browser = NewBrowserRecord(core);
    cef_download_item_t* item = NewItem(core, data);
    BeforeObj* before = BeforeObj::Create("before-download-callback", core->id, data);
    before->record.cont = &BeforeCont;
    passed.insert(passed.end(), {InfoOf(browser), InfoOf(item), &before->info});
    // The name the engine proposes: the address's last part.
    const std::wstring suggested = url.substr(url.find_last_of(L"/\\") + 1);
    const cef_string_t suggested_name = View(suggested);
    handler->on_before_download(handler, browser, item, &suggested_name, &before->record);
  }
  // While the download runs, the engine reports on it, each time with new
  // records of the item and its callback; it stops once it is cancelled.
  for (; reports && updated < updates && data->cancels == 0; ++updated)
    ReportDownload(core, handler, data, passed);
  const std::string leaked = Unreleased(passed);
  line.Int("handler", 1)
      .Int("called", 1)
      .Int("asked", asked ? 1 : 0)
      .Int("conts", data->conts)
      .Int("updated", updated)
      .Int("cancels", data->cancels)
      .Int("released", leaked.empty() ? 1 : 0)
      .Utf8("leaked", leaked)
      .Int("handler_deleted", ViewerRelease(handler));
  ViewerRelease(client);
}

// The reader's click on a download link comes first, from this thread; the
// engine reports on the download on its UI thread.
void RunDownload(const std::wstring& url, long long updates, bool early, bool input) {
  BrowserCore* core = PickBrowser(nullptr);
  if (input && (core == nullptr || !ClickPage(core))) {
    Log("download-skipped").Str("url", url).Word("reason", "click-not-taken");
    return;
  }
  if (!OnBrowserThread([&] { RunDownloadNow(url, updates, early, input); }))
    Log("download-skipped").Str("url", url).Word("reason", "no-browser");
}

// The engine asks the menu and drag handlers on its UI thread.
void RunContextMenu(const MenuKind& kind) {
  if (!OnBrowserThread([&] { RunContextMenuNow(kind); }))
    Log("context-menu-skipped").Word("kind", kind.name).Word("reason", "no-browser");
}

void RunDragEnter(bool files) {
  if (!OnBrowserThread([&] { RunDragEnterNow(files); }))
    Log("drag-enter-skipped").Int("files", files ? 1 : 0).Word("reason", "no-browser");
}

}  // namespace

bool RunHandlerCommand(const std::string& line, const std::vector<std::string>& words) {
  const std::string& verb = words[0];
  if (verb == "context-menu") {
    for (const MenuKind& kind : kMenus) {
      if (words.size() == 2 && words[1] == kind.name) {
        RunContextMenu(kind);
        return true;
      }
    }
    Log("command-error").Utf8("line", line).Word("reason", "usage");
    return true;
  }
  if (verb == "drag-enter") {
    if (words.size() == 2 && (words[1] == "files=0" || words[1] == "files=1"))
      RunDragEnter(words[1] == "files=1");
    else
      Log("command-error").Utf8("line", line).Word("reason", "usage");
    return true;
  }
  if (verb == "download") {
    long long updates = 2;
    bool early = false;
    bool input = false;
    bool ok = words.size() >= 2;
    for (size_t i = 2; ok && i < words.size(); ++i) {
      if (words[i].compare(0, 8, "updates=") == 0) {
        char* end = nullptr;
        updates = strtoll(words[i].c_str() + 8, &end, 10);
        ok = *end == '\0' && updates >= 0 && updates <= 100;
      } else if (words[i] == "input=1" || words[i] == "input=0") {
        input = words[i] == "input=1";
      } else {
        ok = words[i] == "early=1" || words[i] == "early=0";
        early = words[i] == "early=1";
      }
    }
    if (ok)
      RunDownload(Utf8ToWide(words[1]), updates, early, input);
    else
      Log("command-error").Utf8("line", line).Word("reason", "usage");
    return true;
  }
  return false;
}
