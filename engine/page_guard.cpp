#include "engine/page_guard.h"

#include <windows.h>

#include <utility>

#include "base/address.h"
#include "engine/cef_ref.h"
#include "engine/cef_string.h"
#include "engine/frame_chain.h"
#include "engine/ui_task.h"
#include "policy/frames.h"

namespace {

std::wstring FrameUrl(cef_frame_t* frame) {
  return frame != nullptr ? TakeUserFreeString(frame->get_url(frame)) : std::wstring();
}

std::wstring MainFrameUrl(cef_browser_t* browser) {
  if (browser == nullptr) return std::wstring();
  CefPtr<cef_frame_t> frame = CefPtr<cef_frame_t>::Adopt(browser->get_main_frame(browser));
  return FrameUrl(frame.get());
}

// Takes the display address of the current entry of a browser's history.
class CurrentEntry : public CefObject<cef_navigation_entry_visitor_t> {
 public:
  CurrentEntry() { Record()->visit = &Visit; }
  std::wstring display_url;

 private:
  static int CEF_CALLBACK Visit(cef_navigation_entry_visitor_t* self,
                                cef_navigation_entry_t* entry, int current, int, int) {
    CefPtr<cef_navigation_entry_t> e = CefPtr<cef_navigation_entry_t>::Adopt(entry);
    return GuardCallback(0, [&] {
      if (e && current)
        static_cast<CurrentEntry*>(From(self))->display_url =
            TakeUserFreeString(e->get_display_url(e.get()));
      return 0;  // no other entry is needed
    });
  }
};

// The address the reader sees for the page the browser shows: where the
// frame shows an address of its own beneath another one (a source view),
// the history has the other. Empty where the engine cannot tell at once.
std::wstring ShownAddress(cef_browser_t* browser) {
  CefPtr<cef_browser_host_t> host = CefPtr<cef_browser_host_t>::Adopt(browser->get_host(browser));
  if (!host) return std::wstring();
  RefPtr<CurrentEntry> entry = RefPtr<CurrentEntry>::Adopt(new CurrentEntry());
  host->get_navigation_entries(host.get(), entry->Pass(), 1);
  return entry->display_url;
}

// What the engine tells of a navigation, read once.
Navigation ReadNavigation(cef_frame_t* frame, cef_request_t* request, int is_redirect) {
  Navigation n;
  if (request != nullptr) {
    n.url = TakeUserFreeString(request->get_url(request));
    n.method = TakeUserFreeString(request->get_method(request));
    n.transition = static_cast<unsigned>(request->get_transition_type(request));
    n.referrer = TakeUserFreeString(request->get_referrer_url(request));
    n.referrer_hidden = request->get_referrer_policy(request) != REFERRER_POLICY_DEFAULT;
  }
  if (frame != nullptr) {
    n.is_main = frame->is_main(frame) != 0;
    n.frame_id = frame->get_identifier(frame);
  }
  n.current_url = FrameUrl(frame);
  n.is_redirect = is_redirect != 0;
  return n;
}

}  // namespace

PageGuard::PageGuard(PageRulesSettings settings, std::shared_ptr<EventsLink> link)
    : rules_(std::move(settings)), link_(std::move(link)) {}

void PageGuard::HandToShell(const std::wstring& url) {
  link_->Tell([&](BrowserEvents& events) { events.OnHandToShell(url); });
}

void PageGuard::NoteReaderInput(cef_browser_t* browser) {
  InputTarget target;
  if (browser != nullptr) {
    CefPtr<cef_frame_t> focused =
        CefPtr<cef_frame_t>::Adopt(browser->get_focused_frame(browser));
    if (focused) {
      target.publication = FrameIsPublication(focused.get());
      target.origin = OriginOf(FrameUrl(focused.get()));
    }
  }
  std::lock_guard<std::mutex> hold(lock_);
  rules_.NoteInput(GetTickCount64(), target);
}

void PageGuard::OnPopup(cef_frame_t* opener, const std::wstring& url, bool user_gesture) {
  const bool from_publication = FrameIsPublication(opener);
  std::shared_ptr<PageGuard> self = shared_from_this();
  // A popup the engine takes no more work for goes nowhere.
  PostUiTask([self, url, from_publication, user_gesture] {
    self->DecidePopup(url, from_publication, user_gesture);
  });
}

void PageGuard::DecidePopup(const std::wstring& url, bool from_publication, bool user_gesture) {
  bool pass;
  {
    std::lock_guard<std::mutex> hold(lock_);
    pass = rules_.Popup(url, from_publication, user_gesture);
  }
  if (pass) HandToShell(url);
}

bool PageGuard::OnOpenFromTab(cef_frame_t* frame, const std::wstring& url,
                              cef_window_open_disposition_t disposition, bool user_gesture) {
  if (disposition == WOD_CURRENT_TAB) return false;
  DecidePopup(url, FrameIsPublication(frame), user_gesture);
  return true;
}

bool PageGuard::OnBeforeBrowse(cef_frame_t* frame, cef_request_t* request, int is_redirect) {
  const Navigation navigation = ReadNavigation(frame, request, is_redirect);
  NavigationVerdict verdict;
  {
    std::lock_guard<std::mutex> hold(lock_);
    verdict = rules_.Browse(navigation, GetTickCount64());
  }
  if (verdict == NavigationVerdict::kHandOff) HandToShell(navigation.url);
  if (verdict != NavigationVerdict::kStay) return true;
  // A frame that goes to the web is no longer the publication's, before its
  // first request starts; one kept where it is stays what it was.
  MarkFrameSentTo(navigation.frame_id, navigation.url);
  return false;
}

void PageGuard::OnDownload(const std::wstring& url) {
  bool pass;
  {
    std::lock_guard<std::mutex> hold(lock_);
    pass = rules_.Download(url, GetTickCount64());
  }
  if (pass) HandToShell(url);
}

bool PageGuard::ShowDialog(const std::wstring& origin_url) {
  std::lock_guard<std::mutex> hold(lock_);
  return rules_.ShowDialog(origin_url, GetTickCount64());
}

bool PageGuard::LeaveWithoutAsking(cef_browser_t* browser) {
  const std::wstring url = MainFrameUrl(browser);
  std::lock_guard<std::mutex> hold(lock_);
  return rules_.LeaveWithoutAsking(url);
}

// Some documents reach the main frame without a navigation the guard was
// asked about (a data: page or about:blank that a script sends the top to,
// a source view): they show as their load begins, under the address the
// reader sees (the frame's own address of a source view is that of the page
// it shows).
void PageGuard::OnMainFrameLoadStart(cef_browser_t* browser, cef_frame_t* frame) {
  const std::wstring shown = ShownAddress(browser);
  const std::wstring url = shown.empty() ? FrameUrl(frame) : shown;
  bool foreign;
  {
    std::lock_guard<std::mutex> hold(lock_);
    foreign = rules_.MainFrameLoadStart(url);
  }
  if (!foreign) return;
  Frames().ShowsForeign(frame->get_identifier(frame));
  BringBookBack(browser);
}

void PageGuard::OnMainFrameLoadEnd(cef_browser_t* browser, cef_frame_t* frame) {
  const std::wstring url = FrameUrl(frame);
  bool still_foreign;
  {
    std::lock_guard<std::mutex> hold(lock_);
    still_foreign = rules_.MainFrameLoadEnd(url);
  }
  if (still_foreign) BringBookBack(browser);
  // The engine's own blank start is no page to show.
  if (!url.empty() && !IsBlankAddress(url))
    link_->Tell([](BrowserEvents& events) { events.OnPageLoaded(); });
}

// Loads the last page of the book shown, once the engine's callback has
// returned: whatever the history holds ahead, a new load of the book is
// what comes. (The frame's own address is no guide: a source view has the
// book's beneath its own.)
void PageGuard::BringBookBack(cef_browser_t* browser) {
  CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Share(browser);
  std::shared_ptr<PageGuard> self = shared_from_this();
  PostUiTask([self, b] {
    CefPtr<cef_frame_t> main = CefPtr<cef_frame_t>::Adopt(b->get_main_frame(b.get()));
    if (!main) return;
    const std::wstring address = self->AddressToRestore(std::wstring());
    const cef_string_t s = CefStringView(address);
    main->load_url(main.get(), &s);
  });
}

std::wstring PageGuard::AddressToRestore(const std::wstring& frame_url) {
  std::lock_guard<std::mutex> hold(lock_);
  return rules_.AddressToRestore(frame_url);
}
