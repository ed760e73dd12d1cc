// The engine's string exports. The UTF-16 strings and the string multimaps
// the viewer uses are the doubles' own (enginefake); the wide, UTF-8 and
// ASCII families, which the viewer only looks up, come from the same heap.
#include <cstring>

#include "tests/testengine/testcef.h"

namespace {

using enginefake::HeapRelease;
using enginefake::UserFreeAlloc;
using enginefake::UserFreeRelease;

using enginefake::ClearChars;
using enginefake::SetChars;

using enginefake::FreeText;
void FreeUtf8Text(char* str) { HeapRelease(str); }

template <typename S>
int CompareStrings(const S* a, const S* b) {
  size_t la = a != nullptr && a->str != nullptr ? a->length : 0;
  size_t lb = b != nullptr && b->str != nullptr ? b->length : 0;
  size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i) {
    using U = std::make_unsigned_t<std::remove_cv_t<
        std::remove_pointer_t<decltype(a->str)>>>;
    U ca = static_cast<U>(a->str[i]);
    U cb = static_cast<U>(b->str[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

int WideToUtf8Set(const wchar_t* src, size_t length, cef_string_utf8_t* out) {
  std::string text = WideToUtf8(std::wstring(src != nullptr ? src : L"",
                                             src != nullptr ? length : 0));
  return SetChars(text.data(), text.size(), out, 1, &FreeUtf8Text);
}

int Utf8ToWideSet(const char* src, size_t length, cef_string_utf16_t* out) {
  std::wstring text = Utf8ToWide(std::string(src != nullptr ? src : "",
                                             src != nullptr ? length : 0));
  return enginefake::StringSet(text.data(), text.size(), out, 1);
}

int AsciiToWideSet(const char* src, size_t length, cef_string_utf16_t* out) {
  std::wstring text;
  for (size_t i = 0; src != nullptr && i < length; ++i)
    text += static_cast<wchar_t>(static_cast<unsigned char>(src[i]));
  return enginefake::StringSet(text.data(), text.size(), out, 1);
}

template <typename S>
void FreeUserFree(S* s, const char* kind) {
  if (!UserFreeRelease(s, kind)) return;
  ClearChars(s);
  HeapRelease(s);
}

}  // namespace

std::wstring Utf8ToWide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                              nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0],
                      n);
  return out;
}

std::string WideToUtf8(const std::wstring& s) {
  if (s.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                              nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0],
                      n, nullptr, nullptr);
  return out;
}

TE_EXPORT int cef_string_wide_set(const wchar_t* src, size_t src_len,
                                  cef_string_wide_t* output, int copy) {
  return SetChars(src, src_len, output, copy, &FreeText);
}

TE_EXPORT int cef_string_utf8_set(const char* src, size_t src_len,
                                  cef_string_utf8_t* output, int copy) {
  return SetChars(src, src_len, output, copy, &FreeUtf8Text);
}

TE_EXPORT int cef_string_utf16_set(const wchar_t* src, size_t src_len,
                                   cef_string_utf16_t* output, int copy) {
  return enginefake::StringSet(src, src_len, output, copy);
}

TE_EXPORT void cef_string_wide_clear(cef_string_wide_t* str) { ClearChars(str); }

TE_EXPORT void cef_string_utf8_clear(cef_string_utf8_t* str) { ClearChars(str); }

TE_EXPORT void cef_string_utf16_clear(cef_string_utf16_t* str) {
  enginefake::StringClear(str);
}

TE_EXPORT int cef_string_wide_cmp(const cef_string_wide_t* a,
                                  const cef_string_wide_t* b) {
  return CompareStrings(a, b);
}

TE_EXPORT int cef_string_utf8_cmp(const cef_string_utf8_t* a,
                                  const cef_string_utf8_t* b) {
  return CompareStrings(a, b);
}

TE_EXPORT int cef_string_utf16_cmp(const cef_string_utf16_t* a,
                                   const cef_string_utf16_t* b) {
  return CompareStrings(a, b);
}

TE_EXPORT int cef_string_wide_to_utf8(const wchar_t* src, size_t src_len,
                                      cef_string_utf8_t* output) {
  return WideToUtf8Set(src, src_len, output);
}

TE_EXPORT int cef_string_utf8_to_wide(const char* src, size_t src_len,
                                      cef_string_wide_t* output) {
  return Utf8ToWideSet(src, src_len,
                       reinterpret_cast<cef_string_utf16_t*>(output));
}

TE_EXPORT int cef_string_wide_to_utf16(const wchar_t* src, size_t src_len,
                                       cef_string_utf16_t* output) {
  return enginefake::StringSet(src, src_len, output, 1);
}

TE_EXPORT int cef_string_utf16_to_wide(const wchar_t* src, size_t src_len,
                                       cef_string_wide_t* output) {
  return SetChars(src, src_len, output, 1, &FreeText);
}

TE_EXPORT int cef_string_utf8_to_utf16(const char* src, size_t src_len,
                                       cef_string_utf16_t* output) {
  return Utf8ToWideSet(src, src_len, output);
}

TE_EXPORT int cef_string_utf16_to_utf8(const wchar_t* src, size_t src_len,
                                       cef_string_utf8_t* output) {
  return WideToUtf8Set(src, src_len, output);
}

TE_EXPORT int cef_string_ascii_to_wide(const char* src, size_t src_len,
                                       cef_string_wide_t* output) {
  return AsciiToWideSet(src, src_len,
                        reinterpret_cast<cef_string_utf16_t*>(output));
}

TE_EXPORT int cef_string_ascii_to_utf16(const char* src, size_t src_len,
                                        cef_string_utf16_t* output) {
  return AsciiToWideSet(src, src_len, output);
}

TE_EXPORT cef_string_userfree_wide_t cef_string_userfree_wide_alloc() {
  return static_cast<cef_string_userfree_wide_t>(UserFreeAlloc(sizeof(cef_string_wide_t)));
}

TE_EXPORT cef_string_userfree_utf8_t cef_string_userfree_utf8_alloc() {
  return static_cast<cef_string_userfree_utf8_t>(UserFreeAlloc(sizeof(cef_string_utf8_t)));
}

TE_EXPORT cef_string_userfree_utf16_t cef_string_userfree_utf16_alloc() {
  return static_cast<cef_string_userfree_utf16_t>(UserFreeAlloc(sizeof(cef_string_utf16_t)));
}

TE_EXPORT void cef_string_userfree_wide_free(cef_string_userfree_wide_t str) {
  FreeUserFree(str, "wide");
}

TE_EXPORT void cef_string_userfree_utf8_free(cef_string_userfree_utf8_t str) {
  FreeUserFree(str, "utf8");
}

TE_EXPORT void cef_string_userfree_utf16_free(cef_string_userfree_utf16_t str) {
  enginefake::UserFreeUtf16Free(str);
}

TE_EXPORT cef_string_multimap_t cef_string_multimap_alloc() {
  return enginefake::MultimapAlloc();
}

TE_EXPORT int cef_string_multimap_size(cef_string_multimap_t map) {
  return enginefake::MultimapSize(map);
}

TE_EXPORT int cef_string_multimap_find_count(cef_string_multimap_t map,
                                             const cef_string_t* key) {
  return enginefake::MultimapFindCount(map, key);
}

TE_EXPORT int cef_string_multimap_enumerate(cef_string_multimap_t map,
                                            const cef_string_t* key,
                                            int value_index,
                                            cef_string_t* value) {
  return enginefake::MultimapEnumerate(map, key, value_index, value);
}

TE_EXPORT int cef_string_multimap_key(cef_string_multimap_t map, int index,
                                      cef_string_t* key) {
  return enginefake::MultimapKey(map, index, key);
}

TE_EXPORT int cef_string_multimap_value(cef_string_multimap_t map, int index,
                                        cef_string_t* value) {
  return enginefake::MultimapValue(map, index, value);
}

TE_EXPORT int cef_string_multimap_append(cef_string_multimap_t map,
                                         const cef_string_t* key,
                                         const cef_string_t* value) {
  return enginefake::MultimapAppendOne(map, key, value);
}

TE_EXPORT void cef_string_multimap_clear(cef_string_multimap_t map) {
  enginefake::MultimapClear(map);
}

TE_EXPORT void cef_string_multimap_free(cef_string_multimap_t map) {
  enginefake::MultimapFree(map);
}

// The viewer calls these through its own typedefs: they must agree.
static_assert(std::is_same<decltype(&cef_string_multimap_alloc),
                           cef_string_multimap_alloc_fn>::value, "alloc");
static_assert(std::is_same<decltype(&cef_string_multimap_size),
                           cef_string_multimap_size_fn>::value, "size");
static_assert(std::is_same<decltype(&cef_string_multimap_key),
                           cef_string_multimap_key_fn>::value, "key");
static_assert(std::is_same<decltype(&cef_string_multimap_value),
                           cef_string_multimap_value_fn>::value, "value");
static_assert(std::is_same<decltype(&cef_string_multimap_append),
                           cef_string_multimap_append_fn>::value, "append");
static_assert(std::is_same<decltype(&cef_string_multimap_free),
                           cef_string_multimap_free_fn>::value, "free");
