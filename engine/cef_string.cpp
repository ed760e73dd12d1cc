#include "engine/cef_string.h"

#include "engine/loader.h"

cef_string_t CefStringView(const std::wstring& s) {
  cef_string_t view;
  view.str = const_cast<wchar_t*>(s.c_str());
  view.length = s.size();
  view.dtor = nullptr;
  return view;
}

std::wstring CefStringToWide(const cef_string_t* s) {
  if (s == nullptr || s->str == nullptr) return std::wstring();
  return std::wstring(s->str, s->length);
}

std::wstring TakeUserFreeString(cef_string_userfree_t s) {
  if (s == nullptr) return std::wstring();
  std::wstring text = CefStringToWide(s);
  Cef().string_userfree_free(s);
  return text;
}
