#include "policy/page_rules.h"

#include <windows.h>

#include <utility>

#include "base/address.h"
#include "policy/frames.h"

namespace {

// A page's navigation is a web page's when it says so: its referrer is a
// web address, or it hid its referrer. The book's pages send none.
bool FromWebPage(const Navigation& navigation) {
  if (navigation.referrer_hidden) return true;
  return !navigation.referrer.empty() &&
         KindOfAddress(navigation.referrer) == AddressKind::kOther;
}

// Addresses that name a place on this machine or a share: the ones a
// download may only have inside the book's folder.
bool IsLocalAddress(const std::wstring& url) {
  const std::wstring scheme = SchemeOf(url);
  return scheme.empty() || scheme == L"file" || scheme == kLocalScheme;
}

}  // namespace

PageRules::PageRules(PageRulesSettings settings) : settings_(std::move(settings)) {}

void PageRules::NoteInput(uint64_t now_ms, const InputTarget& target) {
  // A clock that starts at zero must not read as "no input yet".
  input_ms_ = now_ms != 0 ? now_ms : 1;
  input_ = target;
}

bool PageRules::IsLocalFolder(const std::wstring& local_url) const {
  if (!settings_.path_of || !settings_.kind_of) return false;
  const std::wstring path = settings_.path_of(local_url);
  return !path.empty() && settings_.kind_of(path) == FileKind::kFolder;
}

bool PageRules::InsideFolder(const std::wstring& path) const {
  const std::wstring& folder = settings_.folder;
  if (folder.empty() || path.size() <= folder.size()) return false;
  // Windows compares names without regard to case, beyond ASCII too.
  return CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

bool PageRules::Stays(const std::wstring& url, const std::wstring& current_url) const {
  return StaysInViewer(url, current_url, settings_.home_host,
                       [this](const std::wstring& u) { return IsLocalFolder(u); });
}

NavigationVerdict PageRules::Browse(const Navigation& navigation, uint64_t now_ms) {
  const bool reader_asked = ReaderAskedAt(input_ms_, now_ms);
  const NavigationVerdict verdict =
      JudgeNavigation(navigation, reader_asked, settings_.home_host,
                      [this](const std::wstring& u) { return IsLocalFolder(u); });
  if (verdict != NavigationVerdict::kHandOff) return verdict;
  if (foreign_) return NavigationVerdict::kCancel;
  if (FromWebPage(navigation)) {
    // The reader's click in the book gives a web page beside it nothing.
    if (input_.publication) return NavigationVerdict::kCancel;
    if (!navigation.referrer.empty() && OriginOf(navigation.referrer) != input_.origin)
      return NavigationVerdict::kCancel;
  }
  return hand_offs_.Pass(now_ms) ? NavigationVerdict::kHandOff : NavigationVerdict::kCancel;
}

bool PageRules::Popup(const std::wstring& url, bool from_publication, bool user_gesture) const {
  if (foreign_) return false;
  if (from_publication) return true;
  return user_gesture && PopupMayLeave(false, url);
}

bool PageRules::Download(const std::wstring& url, uint64_t now_ms) {
  if (foreign_ || !ReaderAskedAt(input_ms_, now_ms)) return false;
  if (IsLocalAddress(url)) {
    const std::wstring path = settings_.path_of ? settings_.path_of(url) : std::wstring();
    if (path.empty() || !InsideFolder(path)) return false;
    if (!settings_.kind_of || settings_.kind_of(path) != FileKind::kFile) return false;
  }
  // Every try counts, so a burst goes on once however long it lasts.
  auto [last, first] = downloads_.try_emplace(url, now_ms);
  const bool again = !first && now_ms - last->second < kDownloadBurstMs;
  last->second = now_ms;
  return !again;
}

bool PageRules::ShowDialog(const std::wstring& origin_url, uint64_t now_ms) {
  if (foreign_) return false;
  if (KindOfAddress(origin_url) == AddressKind::kLocal) return true;
  const std::wstring origin = OriginOf(origin_url);
  DialogCount& count = dialogs_[origin.empty() ? origin_url : origin];
  if (!count.silenced && !count.shown.Take(now_ms)) count.silenced = true;
  return !count.silenced;
}

bool PageRules::LeaveWithoutAsking(const std::wstring& url) const { return !Stays(url); }

bool PageRules::MainFrameLoadStart(const std::wstring& url) {
  const bool stays = Stays(url);
  if (stays) {
    // A new document of the book: the pages inside it are new as well.
    foreign_ = false;
    dialogs_.clear();
  }
  if (!memory_.NoteLoadStart(url, stays)) return false;
  foreign_ = true;
  return true;
}

bool PageRules::MainFrameLoadEnd(const std::wstring& url) const {
  return foreign_ && !url.empty() && !Stays(url);
}

std::wstring PageRules::AddressToRestore(const std::wstring& frame_url) const {
  return ::AddressToRestore(frame_url, !frame_url.empty() && Stays(frame_url), memory_,
                            settings_.publication);
}
