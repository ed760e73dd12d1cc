/*
 * Runs the viewer's main window: it shows the publication's entry page in the browser view, sets
 * the caption from the title file and switches full screen. The layout names its event handlers as
 * text, and MethodAddress turns those names into calls on this form. Popups cross two threads:
 * crmBeforePopup cancels the popup on the engine's thread, stores its address in PopupUrl under
 * PopupLock and posts WM_BROWSERPOPUP. WndProc then runs BrowserPopup on the GUI thread, which
 * checks the address and passes it to the shell.
 */
#include "shell/unitreader.h"

#include <cstdlib>

#include "engine/exceptions.h"
#include "scheme/ansi_text.h"
#include "shell/app.h"
#include "shell/paths.h"
#include "shell/popup.h"
#include "shell/title.h"

TfrmMain* frmMain = nullptr;

namespace {

// "按F11进入全屏，按ESC鍵退出全屏。": 19 characters, with the full-width comma
// and the ideographic full stop.
const wchar_t kHintText[] =
    L"\u6309F11\u8FDB\u5165\u5168\u5C4F\uFF0C\u6309ESC\u9375\u9000\u51FA\u5168"
    L"\u5C4F\u3002";

std::string PathExt() {
  char buffer[2048];
  DWORD n = GetEnvironmentVariableA("PATHEXT", buffer, sizeof(buffer));
  // On success the count excludes the closing zero, but for a short buffer it is the size needed,
  // zero included. A value of 2047 characters is therefore kept, while one of 2048 returns 2049
  // and yields an empty string, as a missing variable does.
  return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

// A folder of that name counts as absent, as does a path whose attributes cannot be read.
bool FileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring PublicationPath() { return ProgramFolder() + L"flipbook.html"; }

std::wstring TitleFilePath() { return ProgramFolder() + L"title.dat"; }

TfrmMain::TfrmMain(TComponent* owner) : TForm(owner) {
  frmMain = this;
  LoadLayout(L"TFRMMAIN");
}

TfrmMain::~TfrmMain() {
  // Done here, while the object is still a TfrmMain, so that messages arriving during destruction
  // still find this class's WndProc and its members.
  DestroyHandle();
  if (frmMain == this) frmMain = nullptr;
}

// The component pointers have no value until this has run, and FormCreate already uses crmMain and
// lblHint.
void TfrmMain::BindComponents() {
  crmMain = Find<TChromium>(L"crmMain");
  pnlHint = Find<TPanel>(L"pnlHint");
  shpHint = Find<TShape>(L"shpHint");
  lblHint = Find<TTntLabel>(L"lblHint");
  img1 = Find<TTntImage>(L"img1");
  actlstMain = Find<TActionList>(L"actlstMain");
  actFullscreen = Find<TAction>(L"actFullscreen");
  actExitFullscreen = Find<TAction>(L"actExitFullscreen");
  actRefreshHTML = Find<TAction>(L"actRefreshHTML");
  tmrAfterShow = Find<TTimer>(L"tmrAfterShow");
}

// Names match exactly, case included; an unknown one gives an empty event. The returned event
// holds a bare pointer to this form and must not be called after the form is gone.
TNotifyEvent TfrmMain::MethodAddress(const std::wstring& name) {
  using Handler = void (TfrmMain::*)(TObject*);
  static const struct {
    const wchar_t* name;
    Handler handler;
  } kHandlers[] = {
      {L"FormCreate", &TfrmMain::FormCreate},
      {L"FormShow", &TfrmMain::FormShow},
      {L"actFullscreenExecute", &TfrmMain::actFullscreenExecute},
      {L"actExitFullscreenExecute", &TfrmMain::actExitFullscreenExecute},
      {L"actRefreshHTMLExecute", &TfrmMain::actRefreshHTMLExecute},
      {L"tmrAfterShowTimer", &TfrmMain::tmrAfterShowTimer},
  };
  for (const auto& h : kHandlers) {
    if (name == h.name) {
      Handler handler = h.handler;
      return [this, handler](TObject* sender) { (this->*handler)(sender); };
    }
  }
  return nullptr;
}

void TfrmMain::FillCreateParams(CreateParams& params) {
  TForm::FillCreateParams(params);
  params.class_name = L"TfrmMain";
}

void TfrmMain::FormCreate(TObject*) {
  crmMain->Options.UniversalAccessFromFileUrls = STATE_ENABLED;
  crmMain->Options.FileAccessFromFileUrls = STATE_ENABLED;
  crmMain->Options.JavascriptAccessClipboard = STATE_ENABLED;
  crmMain->Options.LocalStorage = STATE_DISABLED;
  crmMain->Options.ApplicationCache = STATE_DISABLED;
  crmMain->Options.Webgl = STATE_DISABLED;
  crmMain->OnBeforePopup =
      [this](TObject* Sender, const ICefBrowser& browser, const ICefFrame& frame,
             const std::wstring& targetUrl, const std::wstring& targetFrameName,
             cef_window_open_disposition_t targetDisposition, bool userGesture,
             const cef_popup_features_t& popupFeatures,
             cef_window_info_t& windowInfo, cef_client_t*& client,
             cef_browser_settings_t& settings, bool& noJavascriptAccess,
             bool& Result) {
        crmBeforePopup(Sender, browser, frame, targetUrl, targetFrameName,
                       targetDisposition, userGesture, popupFeatures, windowInfo,
                       client, settings, noJavascriptAccess, Result);
      };
  lblHint->SetCaption(kHintText);
}

// Does nothing while there is no browser. A refresh also comes here, so it returns to the entry
// page whatever page is showing.
void TfrmMain::LoadPublication() {
  // A plain absolute path, not a file URL: the engine opens it as a file.
  if (const ICefBrowser& browser = crmMain->Browser())
    browser.GetMainFrame().LoadUrl(PublicationPath());
}

void TfrmMain::FormShow(TObject*) {
  LoadPublication();
  std::wstring title_file = TitleFilePath();
  // ReadFirstLineBytes throws when the file cannot be opened, so a missing title file has to leave
  // here, with the caption unchanged.
  if (!FileExists(title_file)) return;
  SetCaption(L"Flipbook Publication");
  std::optional<std::wstring> first_line =
      FirstLineOf(ReadFirstLineBytes(title_file), CP_ACP);
  // An empty file, or one starting with a zero byte, has no line and keeps the caption set above.
  if (first_line) SetCaption(*first_line);
}

void TfrmMain::EnterFullscreen() {
  SetWindowState(TWindowState::wsMaximized);
  SetBorderStyle(TFormBorderStyle::bsNone);
}

// No earlier size or state is remembered: leaving full screen always ends in a maximized window
// with a sizeable border.
void TfrmMain::ExitFullscreen() {
  SetBorderStyle(TFormBorderStyle::bsSizeable);
  SetWindowState(TWindowState::wsMaximized);
}

void TfrmMain::actFullscreenExecute(TObject*) { EnterFullscreen(); }

void TfrmMain::actExitFullscreenExecute(TObject*) { ExitFullscreen(); }

void TfrmMain::actRefreshHTMLExecute(TObject*) { LoadPublication(); }

void TfrmMain::tmrAfterShowTimer(TObject*) { pnlHint->SetVisible(false); }

void TfrmMain::crmBeforePopup(TObject*, const ICefBrowser&, const ICefFrame&,
                              const std::wstring& targetUrl, const std::wstring&,
                              cef_window_open_disposition_t, bool,
                              const cef_popup_features_t&, cef_window_info_t&,
                              cef_client_t*&, cef_browser_settings_t&, bool&,
                              bool& Result) {
  // Set before anything that can throw.
  Result = true;
  PopupLock.Enter();
  try {
    PopupUrl = targetUrl;
  } catch (...) {
    // The lock has no scope guard, so a failed copy must release it here, or the next Enter from
    // the other thread would block forever.
    PopupLock.Leave();
    throw;
  }
  PopupLock.Leave();
  // Only the existing handle is read here; the window is the GUI thread's.
  PostMessageA(handle_, WM_BROWSERPOPUP, 0, 0);
}

void TfrmMain::BrowserPopup() {
  PopupLock.Enter();
  // The address is copied out so that the lock is not held during the shell call, which would
  // stall the engine's thread at its next popup.
  std::wstring url;
  try {
    url = PopupUrl;
  } catch (...) {
    PopupLock.Leave();
    throw;
  }
  PopupLock.Leave();
  std::string address = WideToAnsi(url);
  // A page must not run programs through the shell; such an address is
  // dropped, and the popup stays cancelled.
  if (!IsSafeShellTarget(address, PathExt())) return;
  OpenWithShell(address, std::string());
}

LRESULT TfrmMain::WndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_BROWSERPOPUP) {
    BrowserPopup();
    return 0;
  }
  return TForm::WndProc(msg, wparam, lparam);
}
