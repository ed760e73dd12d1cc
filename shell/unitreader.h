// The viewer's main window: the browser view showing the publication, the
// full-screen hint, the keyboard actions and the popup hand-off.
#pragma once

#include <windows.h>

#include <string>

#include "engine/chromium.h"
#include "shell/forms.h"

// Posted to the main window when a popup's address waits in PopupUrl.
// 1024 is the first message number a window class may use for its own.
const UINT WM_BROWSERPOPUP = WM_USER + 1001;

// A critical section with one owner.
class TCriticalSection {
 public:
  TCriticalSection() { InitializeCriticalSection(&cs_); }
  ~TCriticalSection() { DeleteCriticalSection(&cs_); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  void Enter() { EnterCriticalSection(&cs_); }
  void Leave() { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

class TfrmMain : public TForm {
 public:
  explicit TfrmMain(TComponent* owner);
  ~TfrmMain() override;

  TChromium* crmMain;
  TPanel* pnlHint;
  TShape* shpHint;
  TTntLabel* lblHint;
  TTntImage* img1;
  TActionList* actlstMain;
  TAction* actFullscreen;
  TAction* actExitFullscreen;
  TAction* actRefreshHTML;
  TTimer* tmrAfterShow;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void actFullscreenExecute(TObject* Sender);
  void actExitFullscreenExecute(TObject* Sender);
  void actRefreshHTMLExecute(TObject* Sender);
  void tmrAfterShowTimer(TObject* Sender);
  // Runs on the engine's thread: cancels the popup and hands its address to
  // the GUI thread.
  void crmBeforePopup(TObject* Sender, const ICefBrowser& browser,
                      const ICefFrame& frame, const std::wstring& targetUrl,
                      const std::wstring& targetFrameName,
                      cef_window_open_disposition_t targetDisposition,
                      bool userGesture, const cef_popup_features_t& popupFeatures,
                      cef_window_info_t& windowInfo, cef_client_t*& client,
                      cef_browser_settings_t& settings, bool& noJavascriptAccess,
                      bool& Result);

 protected:
  TNotifyEvent MethodAddress(const std::wstring& name) override;
  void BindComponents() override;
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  void EnterFullscreen();
  void ExitFullscreen();
  void LoadPublication();
  // On the GUI thread: opens the address stored by the last popup.
  void BrowserPopup();

  std::wstring PopupUrl;
  TCriticalSection PopupLock;
};

extern TfrmMain* frmMain;

// The publication's entry page and title file, in the program folder.
std::wstring PublicationPath();
std::wstring TitleFilePath();
