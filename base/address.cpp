#include "base/address.h"

#include <windows.h>

const wchar_t kLocalScheme[] = L"local";

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

template <typename Text>
Text SchemeOfText(const Text& address) {
  const size_t colon = address.find(':');
  if (colon == Text::npos || colon < 2) return Text();
  for (size_t i = 0; i < colon; ++i) {
    const wchar_t c = static_cast<wchar_t>(static_cast<typename Text::value_type>(address[i]));
    const bool other = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
    if (!IsAsciiLetter(c) && (i == 0 || !other)) return Text();
  }
  return AsciiLower(address.substr(0, colon));
}

template <typename Text>
FileUrlParts<Text> SplitFileUrlText(const Text& rest) {
  FileUrlParts<Text> parts;
  if (rest.compare(0, 2, Text(2, '/')) != 0) {
    parts.path = rest;
    return parts;
  }
  const typename Text::value_type separators[] = {'/', '\\', 0};
  const size_t end = rest.find_first_of(separators, 2);
  parts.host = AsciiLower(rest.substr(2, end == Text::npos ? Text::npos : end - 2));
  if (end != Text::npos) parts.path = rest.substr(end);
  return parts;
}

}  // namespace

std::wstring SchemeOf(const std::wstring& url) { return SchemeOfText(url); }
std::string SchemeOf(const std::string& address) { return SchemeOfText(address); }

std::wstring AfterScheme(const std::wstring& url) {
  const std::wstring scheme = SchemeOf(url);
  return scheme.empty() ? url : url.substr(scheme.size() + 1);
}

bool StartsWithDrive(const std::wstring& url) {
  return url.size() >= 2 && url[1] == L':' && IsAsciiLetter(url[0]);
}

bool IsDrivePath(const std::wstring& url) {
  return StartsWithDrive(url) && url.size() >= 3 && (url[2] == L'\\' || url[2] == L'/');
}

std::wstring OriginOf(const std::wstring& url) {
  const std::wstring scheme = SchemeOf(url);
  if (scheme.empty() || scheme == L"file" || url.compare(scheme.size(), 3, L"://") != 0)
    return std::wstring();
  const size_t host = scheme.size() + 3;
  const size_t end = url.find_first_of(L"/?#\\", host);
  std::wstring authority = url.substr(host, end == std::wstring::npos ? end : end - host);
  // Credentials are no part of the origin.
  const size_t at = authority.rfind(L'@');
  if (at != std::wstring::npos) authority.erase(0, at + 1);
  if (authority.empty()) return std::wstring();
  return scheme + L"://" + AsciiLower(authority);
}

std::wstring ResourcePart(const std::wstring& url) { return url.substr(0, url.find_first_of(L"?#")); }

std::wstring WithoutFragment(const std::wstring& url) { return url.substr(0, url.find(L'#')); }

bool PercentDecode(const std::string& in, Escapes mode, std::string& out) {
  const bool local = mode == Escapes::kLocalUrl;
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '%') {
      // "%%" is looked at before the end test, so "a%%" keeps its "%".
      if (local && i + 1 < in.size() && in[i + 1] == '%') {
        out.push_back('%');
        i += 1;
        continue;
      }
      if (i + 2 < in.size()) {
        const int x = HexDigitValue(in[i + 1]);
        const int y = HexDigitValue(in[i + 2]);
        if (x >= 0 && y >= 0) {
          out.push_back(static_cast<char>(x * 16 + y));
          i += 2;
          continue;
        }
        if (local) return false;
      } else if (local) {
        // A cut-off escape empties the whole text, not just its tail.
        out.clear();
        return true;
      }
      out.push_back(c);
    } else if (local && c == '+') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

std::wstring Utf8Unescaped(const std::wstring& url) {
  std::wstring out;
  std::string bytes;
  // Each run of escapes is read as UTF-8 on its own; the characters between
  // runs are the address's own.
  auto flush = [&] {
    if (bytes.empty()) return;
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], n);
    out += wide;
    bytes.clear();
  };
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == L'%' && i + 2 < url.size() && HexDigitValue(url[i + 1]) >= 0 &&
        HexDigitValue(url[i + 2]) >= 0) {
      bytes += static_cast<char>(HexDigitValue(url[i + 1]) * 16 + HexDigitValue(url[i + 2]));
      i += 2;
      continue;
    }
    flush();
    out += url[i];
  }
  flush();
  return out;
}

FileUrlParts<std::wstring> SplitFileUrl(const std::wstring& rest) { return SplitFileUrlText(rest); }
FileUrlParts<std::string> SplitFileUrl(const std::string& rest) { return SplitFileUrlText(rest); }

std::wstring FileHostOf(const std::wstring& path) {
  if (path.size() < 3 || path.compare(0, 2, L"\\\\") != 0) return std::wstring();
  return AsciiLower(path.substr(2, path.find(L'\\', 2) - 2));
}

namespace {

const char* const kHandedOnSchemes[] = {"http", "https", "ftp", "mailto", "tel"};

}  // namespace

bool IsHandedOnScheme(const std::string& scheme) {
  for (const char* s : kHandedOnSchemes)
    if (scheme == s) return true;
  return false;
}

bool IsHandedOnScheme(const std::wstring& scheme) {
  // Every character of a scheme is ASCII: a wider one is none of these.
  std::string narrow;
  for (const wchar_t c : scheme) {
    if (c > 0x7F) return false;
    narrow += static_cast<char>(c);
  }
  return IsHandedOnScheme(narrow);
}

bool PopupMayLeave(bool from_publication, const std::wstring& url) {
  return from_publication || IsHandedOnScheme(SchemeOf(url));
}
