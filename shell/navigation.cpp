#include "shell/navigation.h"

namespace {

wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

std::wstring LowerAscii(std::wstring s) {
  for (wchar_t& c : s) c = LowerAscii(c);
  return s;
}

// The scheme before the first colon, in lower case; empty when what comes
// before it is no scheme (a drive letter, a plain path).
std::wstring SchemeOf(const std::wstring& url) {
  const size_t colon = url.find(L':');
  if (colon == std::wstring::npos || colon < 2) return std::wstring();
  for (size_t i = 0; i < colon; ++i) {
    const wchar_t c = LowerAscii(url[i]);
    const bool letter = c >= L'a' && c <= L'z';
    if (!letter && (i == 0 || !((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.')))
      return std::wstring();
  }
  return LowerAscii(url.substr(0, colon));
}

std::wstring WithoutFragment(const std::wstring& url) { return url.substr(0, url.find(L'#')); }

// A letter and a colon where a scheme would stand, as in c:\x.pdf or c:/x.pdf.
bool StartsWithDrive(const std::wstring& url) {
  return url.size() >= 2 && url[1] == L':' && LowerAscii(url[0]) >= L'a' &&
         LowerAscii(url[0]) <= L'z';
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  c = LowerAscii(c);
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// The type of the document a path names, in lower case: what follows the
// last dot of its last part, escapes decoded (".ht%6Dl" is ".html").
std::wstring DocumentType(const std::wstring& path) {
  std::wstring decoded;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == L'%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 &&
        HexValue(path[i + 2]) >= 0) {
      decoded += static_cast<wchar_t>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  const size_t name = decoded.find_last_of(L"/\\");
  const size_t dot = decoded.rfind(L'.');
  if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) return std::wstring();
  return LowerAscii(decoded.substr(dot + 1));
}

bool IsHtmlDocument(const std::wstring& path) {
  const std::wstring type = DocumentType(path);
  return type == L"htm" || type == L"html" || type == L"xhtml";
}

// The address without its query and fragment.
std::wstring ResourcePart(const std::wstring& url) { return url.substr(0, url.find_first_of(L"?#")); }

bool IsLocalFileDocument(const std::wstring& url, const std::wstring& home_host) {
  std::wstring rest = ResourcePart(url).substr(5);  // after "file:"
  if (rest.compare(0, 2, L"//") == 0) {
    const size_t slash = rest.find_first_of(L"/\\", 2);
    const std::wstring host = LowerAscii(rest.substr(2, slash == std::wstring::npos ? slash : slash - 2));
    if (!host.empty() && host != home_host) return false;
    rest = slash == std::wstring::npos ? std::wstring() : rest.substr(slash);
  }
  return IsHtmlDocument(rest);
}

}  // namespace

bool IsBlankAddress(const std::wstring& url) {
  const std::wstring scheme = SchemeOf(url);
  if (scheme == L"data") return true;
  return scheme == L"about" && LowerAscii(ResourcePart(url)) == L"about:blank";
}

bool StaysInViewer(const std::wstring& url, const std::wstring& current_url,
                   const std::wstring& home_host, const LocalFolderTest& is_folder) {
  const std::wstring scheme = SchemeOf(url);
  if (scheme == L"file" && IsLocalFileDocument(url, home_host)) return true;
  if (scheme == L"local") {
    const std::wstring resource = ResourcePart(url);
    if (IsHtmlDocument(resource.substr(6)) || is_folder(resource)) return true;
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
  if (LowerAscii(navigation.method) != L"get" || !reader_asked) return NavigationVerdict::kCancel;
  if (StartsWithDrive(navigation.url)) return NavigationVerdict::kCancel;
  return NavigationVerdict::kHandOff;
}

std::wstring FileHostOf(const std::wstring& path) {
  if (path.size() < 3 || path.compare(0, 2, L"\\\\") != 0) return std::wstring();
  return LowerAscii(path.substr(2, path.find(L'\\', 2) - 2));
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
