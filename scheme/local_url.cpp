#include "scheme/local_url.h"

#include "base/address.h"
#include "base/ansi_text.h"
#include "base/errors.h"

namespace {

bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// As the system decides it: the name up to its first dot or colon, without
// trailing spaces, is one of the device names.
bool IsDeviceName(const std::wstring& last_part) {
  std::wstring name = last_part.substr(0, last_part.find_first_of(L".:"));
  while (!name.empty() && name.back() == L' ') name.pop_back();
  name = AsciiLower(name);
  if (name == L"con" || name == L"prn" || name == L"aux" || name == L"nul" ||
      name == L"conin$" || name == L"conout$")
    return true;
  if (name.size() != 4 || (name.compare(0, 3, L"com") != 0 && name.compare(0, 3, L"lpt") != 0))
    return false;
  const wchar_t digit = name[3];
  // The superscripts one, two and three count as digits here.
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

// Reads at most three-byte sequences and tests nothing but the continuation
// bytes, so overlong forms pass and nothing beyond U+FFFF comes out. Empty
// when a continuation byte is missing or out of range.
std::wstring Utf8ToUnits(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      continue;
    }
    const size_t extra = (lead & 0x20) != 0 ? 2 : 1;
    if (i + extra >= bytes.size()) return std::wstring();
    const unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    if (!IsContinuation(b)) return std::wstring();
    if (extra == 1) {
      out.push_back(static_cast<wchar_t>((lead & 0x1F) * 64 + (b & 0x3F)));
    } else {
      const unsigned char c = static_cast<unsigned char>(bytes[i + 2]);
      if (!IsContinuation(c)) return std::wstring();
      out.push_back(static_cast<wchar_t>((lead & 0x0F) * 4096 + (b & 0x3F) * 64 + (c & 0x3F)));
    }
    i += extra;
  }
  return out;
}

}  // namespace

std::string DecodePercentEscapes(const std::wstring& text, UINT code_page) {
  std::string out;
  if (!PercentDecode(WideToAnsi(text, code_page), Escapes::kLocalUrl, out))
    throw EConvertError(L"Invalid escape in local URL: " + text);
  return out;
}

std::wstring FilePathFromLocalUrl(const std::wstring& url, UINT code_page) {
  enum class State { Scheme, FirstSlash, SecondSlash, Drive, Path };
  State state = State::Scheme;
  std::wstring out;
  for (const wchar_t c : url) {
    switch (state) {
      case State::Scheme:
        if (c == L':') state = State::FirstSlash;
        break;
      case State::FirstSlash:
        if (c != L'/') return std::wstring();
        state = State::SecondSlash;
        break;
      case State::SecondSlash:
        if (c != L'/') return std::wstring();
        state = State::Drive;
        break;
      case State::Drive:
        // The drive part is copied as it stands: empty, long or with a colon.
        if (c == L'/') {
          out += L":\\";
          state = State::Path;
        } else {
          out.push_back(c);
        }
        break;
      case State::Path:
        // Slashes turn into backslashes before decoding, so %2F stays "/".
        out.push_back(c == L'/' ? L'\\' : c);
        break;
    }
  }
  if (state != State::Path) return std::wstring();
  return Utf8ToUnits(DecodePercentEscapes(out, code_page));
}

bool IsServablePath(const std::string& path, UINT code_page) {
  if (path.find('\0') != std::string::npos) return false;
  // The system reads the 8-bit path through the same code page.
  return IsServablePath(AnsiToWide(path, code_page));
}

bool IsServablePath(const std::wstring& wide) {
  if (wide.find(L'\0') != std::wstring::npos) return false;
  if (wide.size() >= 2 && IsSeparator(wide[0]) && IsSeparator(wide[1])) return false;
  const size_t cut = wide.find_last_of(L"\\/");
  return !IsDeviceName(cut == std::wstring::npos ? wide : wide.substr(cut + 1));
}

bool CodePageHolds(const std::wstring& text, UINT code_page) {
  return AnsiToWide(WideToAnsi(text, code_page), code_page) == text;
}
