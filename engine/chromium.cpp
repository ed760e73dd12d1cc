#include "engine/chromium.h"

#include "engine/cef_string.h"
#include "engine/exceptions.h"
#include "engine/loader.h"
#include "engine/pump.h"

namespace {

const ComponentClassRegistration<TChromium> registration(L"TChromium");

// The engine's browser window: a visible child that clips its siblings and
// children and takes part in tab order (0x56010000).
const DWORD kBrowserWindowStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;

}  // namespace

// ------------------------------------------------------------ engine records

void ICefFrame::LoadUrl(const std::wstring& url) {
  if (!frame_) return;
  cef_string_t s = CefStringView(url);
  frame_->load_url(frame_.get(), &s);
}

ICefFrame ICefBrowser::GetMainFrame() const {
  if (!browser_) return ICefFrame(CefPtr<cef_frame_t>());
  return ICefFrame(
      CefPtr<cef_frame_t>::Adopt(browser_->get_main_frame(browser_.get())));
}

HWND ICefBrowser::GetWindowHandle() const {
  if (!browser_) return nullptr;
  CefPtr<cef_browser_host_t> host =
      CefPtr<cef_browser_host_t>::Adopt(browser_->get_host(browser_.get()));
  return host ? host->get_window_handle(host.get()) : nullptr;
}

void ICefBrowser::StopLoad() const {
  if (browser_) browser_->stop_load(browser_.get());
}

cef_browser_settings_t TChromiumOptions::ToSettings() const {
  cef_browser_settings_t s;
  std::memset(&s, 0, sizeof(s));
  s.size = sizeof(s);
  s.windowless_frame_rate = WindowlessFrameRate;
  s.standard_font_family = CefStringView(StandardFontFamily);
  s.fixed_font_family = CefStringView(FixedFontFamily);
  s.serif_font_family = CefStringView(SerifFontFamily);
  s.sans_serif_font_family = CefStringView(SansSerifFontFamily);
  s.cursive_font_family = CefStringView(CursiveFontFamily);
  s.fantasy_font_family = CefStringView(FantasyFontFamily);
  s.default_font_size = DefaultFontSize;
  s.default_fixed_font_size = DefaultFixedFontSize;
  s.minimum_font_size = MinimumFontSize;
  s.minimum_logical_font_size = MinimumLogicalFontSize;
  s.default_encoding = CefStringView(DefaultEncoding);
  s.remote_fonts = RemoteFonts;
  s.javascript = Javascript;
  s.javascript_open_windows = JavascriptOpenWindows;
  s.javascript_close_windows = JavascriptCloseWindows;
  s.javascript_access_clipboard = JavascriptAccessClipboard;
  s.javascript_dom_paste = JavascriptDomPaste;
  s.caret_browsing = CaretBrowsing;
  s.plugins = Plugins;
  s.universal_access_from_file_urls = UniversalAccessFromFileUrls;
  s.file_access_from_file_urls = FileAccessFromFileUrls;
  s.web_security = WebSecurity;
  s.image_loading = ImageLoading;
  s.image_shrink_standalone_to_fit = ImageShrinkStandaloneToFit;
  s.text_area_resize = TextAreaResize;
  s.tab_to_links = TabToLinks;
  s.local_storage = LocalStorage;
  s.databases = Databases;
  s.application_cache = ApplicationCache;
  s.webgl = Webgl;
  s.background_color = BackgroundColor;
  s.accept_language_list = CefStringView(AcceptLanguageList);
  return s;
}

// ------------------------------------------------------------ client handler

// Answers the engine's popup notification through the view's event.
class TVCLClientHandler::LifeSpanHandler
    : public CefOwn<cef_life_span_handler_t> {
 public:
  explicit LifeSpanHandler(std::shared_ptr<ChromiumViewLink> link)
      : link_(std::move(link)) {
    Record()->on_before_popup = &OnBeforePopup;
  }

 private:
  static int CEF_CALLBACK OnBeforePopup(
      cef_life_span_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
      const cef_string_t* target_url, const cef_string_t* target_frame_name,
      cef_window_open_disposition_t target_disposition, int user_gesture,
      const cef_popup_features_t* popup_features, cef_window_info_t* window_info,
      cef_client_t** client, cef_browser_settings_t* settings,
      int* no_javascript_access) {
    ICefBrowser b(CefPtr<cef_browser_t>::Adopt(browser));
    ICefFrame f(CefPtr<cef_frame_t>::Adopt(frame));
    // The client the popup would get comes with a reference for us, like
    // every record handed to a callback; a replacement must bring its own.
    CefPtr<cef_client_t> offered =
        CefPtr<cef_client_t>::Adopt(client != nullptr ? *client : nullptr);
    // A popup that cannot be answered is cancelled: the viewer never opens
    // a second window of its own.
    return GuardCallback(1, [&] {
      auto* handler = static_cast<LifeSpanHandler*>(From(self));
      std::lock_guard<std::mutex> hold(handler->link_->lock);
      TChromium* view = handler->link_->view;
      if (view == nullptr || !view->OnBeforePopup) return 1;
      cef_popup_features_t no_features = cef_popup_features_t();
      cef_window_info_t no_window = cef_window_info_t();
      cef_browser_settings_t no_settings = cef_browser_settings_t();
      cef_client_t* popup_client = offered.get();
      bool no_js = no_javascript_access != nullptr && *no_javascript_access != 0;
      bool result = false;
      view->OnBeforePopup(
          view, b, f, CefStringToWide(target_url),
          CefStringToWide(target_frame_name), target_disposition,
          user_gesture != 0, popup_features ? *popup_features : no_features,
          window_info ? *window_info : no_window, popup_client,
          settings ? *settings : no_settings, no_js, result);
      if (no_javascript_access != nullptr) *no_javascript_access = no_js ? 1 : 0;
      if (client != nullptr) *client = popup_client;
      return result ? 1 : 0;
    });
  }

  std::shared_ptr<ChromiumViewLink> link_;
};

TVCLClientHandler::TVCLClientHandler(std::shared_ptr<ChromiumViewLink> link)
    : life_span_(OwnPtr<LifeSpanHandler>::Adopt(new LifeSpanHandler(link))) {
  Record()->get_life_span_handler = &GetLifeSpanHandler;
  ClientHandlerCreated();
}

TVCLClientHandler::~TVCLClientHandler() { ClientHandlerDestroyed(); }

cef_life_span_handler_t* CEF_CALLBACK
TVCLClientHandler::GetLifeSpanHandler(cef_client_t* self) {
  auto* client = static_cast<TVCLClientHandler*>(From(self));
  return client->life_span_->Pass();
}

// ------------------------------------------------------------- browser view

TChromium::TChromium(TComponent* owner)
    : TWinControl(owner), link_(std::make_shared<ChromiumViewLink>()) {
  Color = GetSysColor(COLOR_WINDOW);
  TabStop = true;
  link_->view = this;
  client_ = OwnPtr<TVCLClientHandler>::Adopt(new TVCLClientHandler(link_));
}

TChromium::~TChromium() {
  DestroyHandle();
  ReleaseBrowser();
}

bool TChromium::SetProperty(const std::wstring& name, const LayoutValue& value,
                            TForm& form) {
  if (name == L"DefaultUrl") {
    if (value.kind != LayoutValue::kString)
      throw Exception(L"Invalid property value: DefaultUrl");
    DefaultUrl = value.text;
    return true;
  }
  return TWinControl::SetProperty(name, value, form);
}

void TChromium::FillCreateParams(CreateParams& p) {
  TWinControl::FillCreateParams(p);
  p.class_name = L"TChromium";
}

void TChromium::CreateWnd() {
  TWinControl::CreateWnd();
  CreateBrowser();
}

void TChromium::CreateBrowser() {
  if (!EngineLoaded() || Cef().create_browser_sync == nullptr) return;
  if (!client_) {
    {
      std::lock_guard<std::mutex> hold(link_->lock);
      link_->view = this;
    }
    client_ = OwnPtr<TVCLClientHandler>::Adopt(new TVCLClientHandler(link_));
  }
  RECT client;
  GetClientRect(handle_, &client);
  cef_window_info_t info = cef_window_info_t();
  info.style = kBrowserWindowStyle;
  info.x = client.left;
  info.y = client.top;
  info.width = client.right - client.left;
  info.height = client.bottom - client.top;
  info.parent_window = handle_;
  // The options as they stand now bind this browser.
  cef_browser_settings_t settings = Options.ToSettings();
  std::wstring no_address;
  cef_string_t url = CefStringView(no_address);
  cef_browser_t* browser = Cef().create_browser_sync(
      &info, client_->Pass(), &url, &settings, nullptr);
  if (browser == nullptr) return;
  browser_ = ICefBrowser(CefPtr<cef_browser_t>::Adopt(browser));
  if (!had_browser_) {
    had_browser_ = true;
    browser_.GetMainFrame().LoadUrl(DefaultUrl);
  }
}

void TChromium::ReleaseBrowser() {
  if (browser_) browser_.StopLoad();
  {
    std::lock_guard<std::mutex> hold(link_->lock);
    link_->view = nullptr;
  }
  client_.reset();
  browser_ = ICefBrowser();
}

void TChromium::DestroyWnd() { ReleaseBrowser(); }

LRESULT TChromium::WndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_SIZE: {
      LRESULT r = TWinControl::WndProc(msg, wparam, lparam);
      if (HWND window = browser_.GetWindowHandle()) {
        RECT client;
        GetClientRect(handle_, &client);
        SetWindowPos(window, nullptr, client.left, client.top,
                     client.right - client.left, client.bottom - client.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return r;
    }
    case WM_SETFOCUS:
      // The engine moves the focus on into the page when its window is told.
      if (HWND window = browser_.GetWindowHandle())
        PostMessageW(window, WM_SETFOCUS, 0, 0);
      return 0;
    case WM_ERASEBKGND:
      if (browser_) return 1;  // the browser covers it all
      break;
  }
  return TWinControl::WndProc(msg, wparam, lparam);
}
