// The engine's string exports and the strings the engine hands out. Every
// text the engine allocates comes from a private heap and goes back to it:
// a viewer that frees an engine string with its own allocator, or frees one
// twice, is caught here (bad-free) instead of corrupting a heap.
#include <cstring>
#include <set>

#include "tests/testengine/testcef.h"

namespace {

HANDLE g_heap = nullptr;
CRITICAL_SECTION g_userfree_lock;
std::set<const void*>* g_userfree = nullptr;  // outstanding userfree records

// Texts longer than this are taken for garbage in a record.
const size_t kMaxText = 1 << 24;

void LogUseOnce(volatile LONG* flag, const char* name) {
  if (InterlockedExchange(flag, 1) == 0) Log("export-used").Word("name", name);
}
#define TE_USED(name)                 \
  do {                                \
    static volatile LONG used_ = 0;   \
    LogUseOnce(&used_, name);         \
  } while (0)

template <typename Ch>
Ch* CopyText(const Ch* src, size_t length) {
  Ch* p = static_cast<Ch*>(HeapAlloc(g_heap, 0, (length + 1) * sizeof(Ch)));
  if (p == nullptr) return nullptr;
  if (length > 0) std::memcpy(p, src, length * sizeof(Ch));
  p[length] = 0;
  return p;
}

void FreeWideText(wchar_t* str) { HeapFree(g_heap, 0, str); }
void FreeUtf8Text(char* str) { HeapFree(g_heap, 0, str); }

template <typename S, typename Ch>
void ClearString(S* s) {
  if (s == nullptr) return;
  if (s->str != nullptr && s->dtor != nullptr) s->dtor(s->str);
  s->str = nullptr;
  s->length = 0;
  s->dtor = nullptr;
}

template <typename S, typename Ch>
int SetString(const Ch* src, size_t length, S* output, int copy,
              void (*dtor)(Ch*)) {
  if (output == nullptr) return 0;
  ClearString<S, Ch>(output);
  if (src == nullptr || length == 0) return 1;
  if (copy) {
    output->str = CopyText(src, length);
    if (output->str == nullptr) return 0;
    output->length = length;
    output->dtor = dtor;
  } else {
    output->str = const_cast<Ch*>(src);
    output->length = length;
  }
  return 1;
}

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
  return SetString(text.data(), text.size(), out, 1, &FreeUtf8Text);
}

int Utf8ToWideSet(const char* src, size_t length, cef_string_utf16_t* out) {
  std::wstring text = Utf8ToWide(std::string(src != nullptr ? src : "",
                                             src != nullptr ? length : 0));
  return SetString(text.data(), text.size(), out, 1, &FreeWideText);
}

int AsciiToWideSet(const char* src, size_t length, cef_string_utf16_t* out) {
  std::wstring text;
  for (size_t i = 0; src != nullptr && i < length; ++i)
    text += static_cast<wchar_t>(static_cast<unsigned char>(src[i]));
  return SetString(text.data(), text.size(), out, 1, &FreeWideText);
}

template <typename S>
S* AllocUserFree() {
  S* s = static_cast<S*>(HeapAlloc(g_heap, HEAP_ZERO_MEMORY, sizeof(S)));
  if (s == nullptr) return nullptr;
  EnterCriticalSection(&g_userfree_lock);
  g_userfree->insert(s);
  LeaveCriticalSection(&g_userfree_lock);
  return s;
}

template <typename S, typename Ch>
void FreeUserFree(S* s, const char* kind) {
  if (s == nullptr) return;
  EnterCriticalSection(&g_userfree_lock);
  bool ours = g_userfree->erase(s) == 1;
  LeaveCriticalSection(&g_userfree_lock);
  if (!ours) {
    Log("bad-free").Word("kind", kind).Ptr("ptr", s);
    return;
  }
  ClearString<S, Ch>(s);
  HeapFree(g_heap, 0, s);
}

}  // namespace

void StringsInit() {
  if (g_heap != nullptr) return;
  g_heap = HeapCreate(0, 0, 0);
  InitializeCriticalSection(&g_userfree_lock);
  g_userfree = new std::set<const void*>();
}

std::wstring ToWide(const cef_string_t* s) {
  if (s == nullptr || s->str == nullptr || s->length > kMaxText)
    return std::wstring();
  return std::wstring(s->str, s->length);
}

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

cef_string_t View(const std::wstring& s) {
  cef_string_t view;
  view.str = const_cast<wchar_t*>(s.c_str());
  view.length = s.size();
  view.dtor = nullptr;
  return view;
}

cef_string_userfree_t NewUserFreeString(const std::wstring& s) {
  cef_string_userfree_t out = AllocUserFree<cef_string_utf16_t>();
  if (out != nullptr)
    SetString(s.data(), s.size(), out, 1, &FreeWideText);
  return out;
}

long OutstandingUserFreeStrings() {
  EnterCriticalSection(&g_userfree_lock);
  long n = static_cast<long>(g_userfree->size());
  LeaveCriticalSection(&g_userfree_lock);
  return n;
}

TE_EXPORT int cef_string_wide_set(const wchar_t* src, size_t src_len,
                                  cef_string_wide_t* output, int copy) {
  TE_USED("cef_string_wide_set");
  return SetString(src, src_len, output, copy, &FreeWideText);
}

TE_EXPORT int cef_string_utf8_set(const char* src, size_t src_len,
                                  cef_string_utf8_t* output, int copy) {
  TE_USED("cef_string_utf8_set");
  return SetString(src, src_len, output, copy, &FreeUtf8Text);
}

TE_EXPORT int cef_string_utf16_set(const wchar_t* src, size_t src_len,
                                   cef_string_utf16_t* output, int copy) {
  TE_USED("cef_string_utf16_set");
  return SetString(src, src_len, output, copy, &FreeWideText);
}

TE_EXPORT void cef_string_wide_clear(cef_string_wide_t* str) {
  TE_USED("cef_string_wide_clear");
  ClearString<cef_string_wide_t, wchar_t>(str);
}

TE_EXPORT void cef_string_utf8_clear(cef_string_utf8_t* str) {
  TE_USED("cef_string_utf8_clear");
  ClearString<cef_string_utf8_t, char>(str);
}

TE_EXPORT void cef_string_utf16_clear(cef_string_utf16_t* str) {
  TE_USED("cef_string_utf16_clear");
  ClearString<cef_string_utf16_t, wchar_t>(str);
}

TE_EXPORT int cef_string_wide_cmp(const cef_string_wide_t* a,
                                  const cef_string_wide_t* b) {
  TE_USED("cef_string_wide_cmp");
  return CompareStrings(a, b);
}

TE_EXPORT int cef_string_utf8_cmp(const cef_string_utf8_t* a,
                                  const cef_string_utf8_t* b) {
  TE_USED("cef_string_utf8_cmp");
  return CompareStrings(a, b);
}

TE_EXPORT int cef_string_utf16_cmp(const cef_string_utf16_t* a,
                                   const cef_string_utf16_t* b) {
  TE_USED("cef_string_utf16_cmp");
  return CompareStrings(a, b);
}

TE_EXPORT int cef_string_wide_to_utf8(const wchar_t* src, size_t src_len,
                                      cef_string_utf8_t* output) {
  TE_USED("cef_string_wide_to_utf8");
  return WideToUtf8Set(src, src_len, output);
}

TE_EXPORT int cef_string_utf8_to_wide(const char* src, size_t src_len,
                                      cef_string_wide_t* output) {
  TE_USED("cef_string_utf8_to_wide");
  return Utf8ToWideSet(src, src_len,
                       reinterpret_cast<cef_string_utf16_t*>(output));
}

TE_EXPORT int cef_string_wide_to_utf16(const wchar_t* src, size_t src_len,
                                       cef_string_utf16_t* output) {
  TE_USED("cef_string_wide_to_utf16");
  return SetString(src, src_len, output, 1, &FreeWideText);
}

TE_EXPORT int cef_string_utf16_to_wide(const wchar_t* src, size_t src_len,
                                       cef_string_wide_t* output) {
  TE_USED("cef_string_utf16_to_wide");
  return SetString(src, src_len, output, 1, &FreeWideText);
}

TE_EXPORT int cef_string_utf8_to_utf16(const char* src, size_t src_len,
                                       cef_string_utf16_t* output) {
  TE_USED("cef_string_utf8_to_utf16");
  return Utf8ToWideSet(src, src_len, output);
}

TE_EXPORT int cef_string_utf16_to_utf8(const wchar_t* src, size_t src_len,
                                       cef_string_utf8_t* output) {
  TE_USED("cef_string_utf16_to_utf8");
  return WideToUtf8Set(src, src_len, output);
}

TE_EXPORT int cef_string_ascii_to_wide(const char* src, size_t src_len,
                                       cef_string_wide_t* output) {
  TE_USED("cef_string_ascii_to_wide");
  return AsciiToWideSet(src, src_len,
                        reinterpret_cast<cef_string_utf16_t*>(output));
}

TE_EXPORT int cef_string_ascii_to_utf16(const char* src, size_t src_len,
                                        cef_string_utf16_t* output) {
  TE_USED("cef_string_ascii_to_utf16");
  return AsciiToWideSet(src, src_len, output);
}

TE_EXPORT cef_string_userfree_wide_t cef_string_userfree_wide_alloc() {
  TE_USED("cef_string_userfree_wide_alloc");
  return AllocUserFree<cef_string_wide_t>();
}

TE_EXPORT cef_string_userfree_utf8_t cef_string_userfree_utf8_alloc() {
  TE_USED("cef_string_userfree_utf8_alloc");
  return AllocUserFree<cef_string_utf8_t>();
}

TE_EXPORT cef_string_userfree_utf16_t cef_string_userfree_utf16_alloc() {
  TE_USED("cef_string_userfree_utf16_alloc");
  return AllocUserFree<cef_string_utf16_t>();
}

TE_EXPORT void cef_string_userfree_wide_free(cef_string_userfree_wide_t str) {
  TE_USED("cef_string_userfree_wide_free");
  FreeUserFree<cef_string_wide_t, wchar_t>(str, "wide");
}

TE_EXPORT void cef_string_userfree_utf8_free(cef_string_userfree_utf8_t str) {
  TE_USED("cef_string_userfree_utf8_free");
  FreeUserFree<cef_string_utf8_t, char>(str, "utf8");
}

TE_EXPORT void cef_string_userfree_utf16_free(
    cef_string_userfree_utf16_t str) {
  TE_USED("cef_string_userfree_utf16_free");
  FreeUserFree<cef_string_utf16_t, wchar_t>(str, "utf16");
}
