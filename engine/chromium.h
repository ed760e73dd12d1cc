// The browser view: a control whose window holds the engine's browser
// window, with the browser options, the default address and the popup event.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/cef_ref.h"
#include "shell/forms.h"

typedef cef_state_t TCefState;

// The main frame of a browser.
class ICefFrame {
 public:
  explicit ICefFrame(CefPtr<cef_frame_t> frame) : frame_(std::move(frame)) {}
  explicit operator bool() const { return static_cast<bool>(frame_); }
  // Navigates to an address; a plain absolute path opens that local file.
  void LoadUrl(const std::wstring& url);

 private:
  CefPtr<cef_frame_t> frame_;
};

class ICefBrowser {
 public:
  ICefBrowser() = default;
  explicit ICefBrowser(CefPtr<cef_browser_t> browser)
      : browser_(std::move(browser)) {}
  explicit operator bool() const { return static_cast<bool>(browser_); }
  ICefFrame GetMainFrame() const;
  // The engine's window of this browser.
  HWND GetWindowHandle() const;
  void StopLoad() const;
  cef_browser_t* Raw() const { return browser_.get(); }

 private:
  CefPtr<cef_browser_t> browser_;
};

// The view's browser options, each handed unchanged to the engine's browser
// setting of the same name when the view creates a browser.
struct TChromiumOptions {
  TCefState Javascript = STATE_DEFAULT;
  TCefState JavascriptOpenWindows = STATE_DEFAULT;
  TCefState JavascriptCloseWindows = STATE_DEFAULT;
  TCefState JavascriptAccessClipboard = STATE_DEFAULT;
  TCefState JavascriptDomPaste = STATE_DEFAULT;
  TCefState CaretBrowsing = STATE_DEFAULT;
  TCefState Plugins = STATE_DEFAULT;
  TCefState UniversalAccessFromFileUrls = STATE_DEFAULT;
  TCefState FileAccessFromFileUrls = STATE_DEFAULT;
  TCefState WebSecurity = STATE_DEFAULT;
  TCefState ImageLoading = STATE_DEFAULT;
  TCefState ImageShrinkStandaloneToFit = STATE_DEFAULT;
  TCefState TextAreaResize = STATE_DEFAULT;
  TCefState TabToLinks = STATE_DEFAULT;
  TCefState LocalStorage = STATE_DEFAULT;
  TCefState Databases = STATE_DEFAULT;
  TCefState ApplicationCache = STATE_DEFAULT;
  TCefState Webgl = STATE_DEFAULT;
  TCefState RemoteFonts = STATE_DEFAULT;
  cef_color_t BackgroundColor = 0;
  std::wstring AcceptLanguageList;
  int WindowlessFrameRate = 30;
  std::wstring StandardFontFamily, FixedFontFamily, SerifFontFamily,
      SansSerifFontFamily, CursiveFontFamily, FantasyFontFamily;
  int DefaultFontSize = 0, DefaultFixedFontSize = 0, MinimumFontSize = 0,
      MinimumLogicalFontSize = 0;
  std::wstring DefaultEncoding;

  // The engine's record; its strings point into this object.
  cef_browser_settings_t ToSettings() const;
};

class TChromium;

// The popup notification, on the engine's thread. Setting Result to true
// cancels the popup.
using TOnBeforePopup = std::function<void(
    TObject* Sender, const ICefBrowser& browser, const ICefFrame& frame,
    const std::wstring& targetUrl, const std::wstring& targetFrameName,
    cef_window_open_disposition_t targetDisposition, bool userGesture,
    const cef_popup_features_t& popupFeatures, cef_window_info_t& windowInfo,
    cef_client_t*& client, cef_browser_settings_t& settings,
    bool& noJavascriptAccess, bool& Result)>;

// The link between a view and the engine's client handler, which the engine
// may call after the view has gone: the handler asks for the view under the
// lock, and the view detaches itself under it.
struct ChromiumViewLink {
  std::mutex lock;
  TChromium* view = nullptr;
};

// The client handler of one browser view. It lives as long as the engine
// holds it; while it lives, the engine pump runs.
class TVCLClientHandler : public CefOwn<cef_client_t> {
 public:
  explicit TVCLClientHandler(std::shared_ptr<ChromiumViewLink> link);
  ~TVCLClientHandler() override;

 private:
  class LifeSpanHandler;
  static cef_life_span_handler_t* CEF_CALLBACK GetLifeSpanHandler(
      cef_client_t* self);
  OwnPtr<LifeSpanHandler> life_span_;
};

class TChromium : public TWinControl {
 public:
  explicit TChromium(TComponent* owner);
  ~TChromium() override;
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;

  // The browser, which is absent until the view's window exists and when
  // the engine could not create one.
  const ICefBrowser& Browser() const { return browser_; }

  TChromiumOptions Options;
  std::wstring DefaultUrl;
  TOnBeforePopup OnBeforePopup;

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  friend class TVCLClientHandler;
  void CreateBrowser();
  void ReleaseBrowser();

  std::shared_ptr<ChromiumViewLink> link_;
  OwnPtr<TVCLClientHandler> client_;
  ICefBrowser browser_;
  bool had_browser_ = false;
};
