#include "policy/title.h"

#include "base/address.h"

namespace {

bool EndsWithPart(const std::wstring& url, const std::wstring& part) {
  if (url == part) return true;
  if (url.size() <= part.size()) return false;
  const wchar_t before = url[url.size() - part.size() - 1];
  return (before == L'/' || before == L'\\') && url.compare(url.size() - part.size(), part.size(), part) == 0;
}

}  // namespace

bool IsAddressTitle(const std::wstring& title, const std::wstring& url) {
  if (title.empty() || url.empty()) return false;
  return EndsWithPart(url, title) || EndsWithPart(Utf8Unescaped(url), title);
}
