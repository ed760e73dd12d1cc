#include "policy/navigation.h"

#include "base/address.h"

namespace {

// The type of the document a path names, in lower case: what follows the
// last dot of its last part, escapes decoded (".ht%6Dl" is ".html").
std::wstring DocumentType(const std::wstring& path) {
  const std::wstring decoded = Utf8Unescaped(path);
  const size_t name = decoded.find_last_of(L"/\\");
  const size_t dot = decoded.rfind(L'.');
  if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) return std::wstring();
  return AsciiLower(decoded.substr(dot + 1));
}

bool IsHtmlDocument(const std::wstring& path) {
  const std::wstring type = DocumentType(path);
  return type == L"htm" || type == L"html" || type == L"xhtml";
}

bool IsLocalFileDocument(const std::wstring& url, const std::wstring& home_host) {
  const FileUrlParts<std::wstring> parts = SplitFileUrl(AfterScheme(ResourcePart(url)));
  if (!parts.host.empty() && parts.host != home_host) return false;
  return IsHtmlDocument(parts.path);
}

}  // namespace

bool IsBlankAddress(const std::wstring& url) {
  const std::wstring scheme = SchemeOf(url);
  if (scheme == L"data") return true;
  return scheme == L"about" && AsciiLower(ResourcePart(url)) == L"about:blank";
}

bool StaysInViewer(const std::wstring& url, const std::wstring& current_url,
                   const std::wstring& home_host, const LocalFolderTest& is_folder) {
  const std::wstring scheme = SchemeOf(url);
  if (scheme == L"file" && IsLocalFileDocument(url, home_host)) return true;
  if (scheme == kLocalScheme) {
    const std::wstring resource = ResourcePart(url);
    if (IsHtmlDocument(AfterScheme(resource)) || is_folder(resource)) return true;
  }
  // A jump within the page that is shown, wherever it came from.
  return url.find(L'#') != std::wstring::npos && !current_url.empty() &&
         !IsBlankAddress(current_url) && WithoutFragment(url) == WithoutFragment(current_url);
}

bool ReaderAskedAt(uint64_t input_ms, uint64_t now_ms) {
  return input_ms != 0 && now_ms >= input_ms && now_ms - input_ms <= kReaderGestureMs;
}

NavigationVerdict JudgeNavigation(const Navigation& navigation, bool reader_asked,
                                  const std::wstring& home_host,
                                  const LocalFolderTest& is_folder) {
  if (!navigation.is_main) return NavigationVerdict::kStay;
  if (StaysInViewer(navigation.url, navigation.current_url, home_host, is_folder))
    return NavigationVerdict::kStay;
  // The engine marks every script navigation as a client redirect, the
  // reader's "visit our site" button too: only the reader's own input tells
  // them apart.
  if (AsciiLower(navigation.method) != L"get" || !reader_asked) return NavigationVerdict::kCancel;
  if (StartsWithDrive(navigation.url)) return NavigationVerdict::kCancel;
  return NavigationVerdict::kHandOff;
}

bool RateGate::Pass(uint64_t now_ms) {
  if (passed_ && now_ms - last_ms_ < interval_ms_) return false;
  passed_ = true;
  last_ms_ = now_ms;
  return true;
}

bool Budget::Take(uint64_t now_ms) {
  while (!taken_.empty() && now_ms - taken_.front() >= window_ms_) taken_.pop_front();
  if (taken_.size() >= count_) return false;
  taken_.push_back(now_ms);
  return true;
}

bool PageMemory::NoteLoadStart(const std::wstring& url, bool stays) {
  if (url.empty()) return false;
  if (stays) {
    publication_loaded = true;
    last_staying = url;
    return false;
  }
  if (!IsBlankAddress(url)) publication_loaded = true;
  return publication_loaded;
}

std::wstring AddressToRestore(const std::wstring& frame_url, bool frame_url_stays,
                              const PageMemory& memory, const std::wstring& publication) {
  if (frame_url_stays) return frame_url;
  if (!memory.last_staying.empty()) return memory.last_staying;
  return publication;
}
