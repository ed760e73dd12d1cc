// The engine's string exports and the strings the engine hands out. Every
// text the engine allocates comes from a private heap and goes back to it:
// a viewer that frees an engine string with its own allocator, or frees one
// twice, is caught here (bad-free) instead of corrupting a heap. String
// multimaps are ours too: a call with a map that is not a live one of ours
// is logged (bad-multimap) and answers 0.
#include <cstring>
#include <set>

#include "tests/testengine/testcef.h"

namespace {

HANDLE g_heap = nullptr;
CRITICAL_SECTION g_userfree_lock;
std::set<const void*>* g_userfree = nullptr;  // outstanding userfree records

// Texts longer than this are taken for garbage in a record.
const size_t kMaxText = 1 << 24;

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

// ---- String multimaps. A freed map's memory is kept, emptied, so that its
// address never comes back for another map and a late call is caught.

struct Multimap {
  HeaderList entries;
};

CRITICAL_SECTION g_multimap_lock;
std::set<const void*>* g_multimaps = nullptr;  // live maps
long g_multimaps_allocated = 0;
long g_multimaps_freed = 0;

// Holds the multimap lock for a scope and finds the map; null, after a
// bad-multimap line, for one that is not live.
class MultimapUse {
 public:
  MultimapUse(cef_string_multimap_t map, const char* function) {
    EnterCriticalSection(&g_multimap_lock);
    if (g_multimaps->count(map) == 1) {
      map_ = static_cast<Multimap*>(map);
    } else {
      Log("bad-multimap").Word("function", function).Ptr("ptr", map);
    }
  }
  ~MultimapUse() { LeaveCriticalSection(&g_multimap_lock); }
  MultimapUse(const MultimapUse&) = delete;
  MultimapUse& operator=(const MultimapUse&) = delete;
  Multimap* get() const { return map_; }

 private:
  Multimap* map_ = nullptr;
};

// Copies text into a string of the caller's, which frees it with
// cef_string_utf16_clear.
int CopyOut(const std::wstring& text, cef_string_t* out) {
  return SetString(text.data(), text.size(), out, 1, &FreeWideText);
}

}  // namespace

void StringsInit() {
  if (g_heap != nullptr) return;
  g_heap = HeapCreate(0, 0, 0);
  InitializeCriticalSection(&g_userfree_lock);
  g_userfree = new std::set<const void*>();
  InitializeCriticalSection(&g_multimap_lock);
  g_multimaps = new std::set<const void*>();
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

bool MultimapRead(cef_string_multimap_t map, const char* function,
                  HeaderList* entries) {
  MultimapUse use(map, function);
  if (use.get() == nullptr) return false;
  *entries = use.get()->entries;
  return true;
}

bool MultimapAppend(cef_string_multimap_t map, const char* function,
                    const HeaderList& entries) {
  MultimapUse use(map, function);
  if (use.get() == nullptr) return false;
  use.get()->entries.insert(use.get()->entries.end(), entries.begin(),
                            entries.end());
  return true;
}

long OutstandingMultimaps() {
  EnterCriticalSection(&g_multimap_lock);
  long n = g_multimaps_allocated - g_multimaps_freed;
  LeaveCriticalSection(&g_multimap_lock);
  return n;
}

TE_EXPORT int cef_string_wide_set(const wchar_t* src, size_t src_len,
                                  cef_string_wide_t* output, int copy) {
  return SetString(src, src_len, output, copy, &FreeWideText);
}

TE_EXPORT int cef_string_utf8_set(const char* src, size_t src_len,
                                  cef_string_utf8_t* output, int copy) {
  return SetString(src, src_len, output, copy, &FreeUtf8Text);
}

TE_EXPORT int cef_string_utf16_set(const wchar_t* src, size_t src_len,
                                   cef_string_utf16_t* output, int copy) {
  return SetString(src, src_len, output, copy, &FreeWideText);
}

TE_EXPORT void cef_string_wide_clear(cef_string_wide_t* str) {
  ClearString<cef_string_wide_t, wchar_t>(str);
}

TE_EXPORT void cef_string_utf8_clear(cef_string_utf8_t* str) {
  ClearString<cef_string_utf8_t, char>(str);
}

TE_EXPORT void cef_string_utf16_clear(cef_string_utf16_t* str) {
  ClearString<cef_string_utf16_t, wchar_t>(str);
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
  return SetString(src, src_len, output, 1, &FreeWideText);
}

TE_EXPORT int cef_string_utf16_to_wide(const wchar_t* src, size_t src_len,
                                       cef_string_wide_t* output) {
  return SetString(src, src_len, output, 1, &FreeWideText);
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
  return AllocUserFree<cef_string_wide_t>();
}

TE_EXPORT cef_string_userfree_utf8_t cef_string_userfree_utf8_alloc() {
  return AllocUserFree<cef_string_utf8_t>();
}

TE_EXPORT cef_string_userfree_utf16_t cef_string_userfree_utf16_alloc() {
  return AllocUserFree<cef_string_utf16_t>();
}

TE_EXPORT void cef_string_userfree_wide_free(cef_string_userfree_wide_t str) {
  FreeUserFree<cef_string_wide_t, wchar_t>(str, "wide");
}

TE_EXPORT void cef_string_userfree_utf8_free(cef_string_userfree_utf8_t str) {
  FreeUserFree<cef_string_utf8_t, char>(str, "utf8");
}

TE_EXPORT void cef_string_userfree_utf16_free(
    cef_string_userfree_utf16_t str) {
  FreeUserFree<cef_string_utf16_t, wchar_t>(str, "utf16");
}

// The multimap exports of branch 2623: sizes and indexes are ints; keys keep
// their case and order, and a key may come more than once.
TE_EXPORT cef_string_multimap_t cef_string_multimap_alloc() {
  auto* map = new Multimap();
  EnterCriticalSection(&g_multimap_lock);
  g_multimaps->insert(map);
  ++g_multimaps_allocated;
  LeaveCriticalSection(&g_multimap_lock);
  return map;
}

TE_EXPORT int cef_string_multimap_size(cef_string_multimap_t map) {
  MultimapUse use(map, "cef_string_multimap_size");
  if (use.get() == nullptr) return 0;
  return static_cast<int>(use.get()->entries.size());
}

TE_EXPORT int cef_string_multimap_find_count(cef_string_multimap_t map,
                                             const cef_string_t* key) {
  std::wstring name = ToWide(key);
  MultimapUse use(map, "cef_string_multimap_find_count");
  if (use.get() == nullptr) return 0;
  int count = 0;
  for (const auto& entry : use.get()->entries)
    if (entry.first == name) ++count;
  return count;
}

TE_EXPORT int cef_string_multimap_enumerate(cef_string_multimap_t map,
                                            const cef_string_t* key,
                                            int value_index,
                                            cef_string_t* value) {
  std::wstring name = ToWide(key);
  std::wstring text;
  {
    MultimapUse use(map, "cef_string_multimap_enumerate");
    if (use.get() == nullptr || value_index < 0) return 0;
    int seen = 0;
    bool found = false;
    for (const auto& entry : use.get()->entries) {
      if (entry.first != name) continue;
      if (seen++ == value_index) {
        text = entry.second;
        found = true;
        break;
      }
    }
    if (!found) return 0;
  }
  return CopyOut(text, value);
}

TE_EXPORT int cef_string_multimap_key(cef_string_multimap_t map, int index,
                                      cef_string_t* key) {
  std::wstring text;
  {
    MultimapUse use(map, "cef_string_multimap_key");
    if (use.get() == nullptr || index < 0 ||
        static_cast<size_t>(index) >= use.get()->entries.size())
      return 0;
    text = use.get()->entries[index].first;
  }
  return CopyOut(text, key);
}

TE_EXPORT int cef_string_multimap_value(cef_string_multimap_t map, int index,
                                        cef_string_t* value) {
  std::wstring text;
  {
    MultimapUse use(map, "cef_string_multimap_value");
    if (use.get() == nullptr || index < 0 ||
        static_cast<size_t>(index) >= use.get()->entries.size())
      return 0;
    text = use.get()->entries[index].second;
  }
  return CopyOut(text, value);
}

TE_EXPORT int cef_string_multimap_append(cef_string_multimap_t map,
                                         const cef_string_t* key,
                                         const cef_string_t* value) {
  std::wstring name = ToWide(key);
  std::wstring text = ToWide(value);
  MultimapUse use(map, "cef_string_multimap_append");
  if (use.get() == nullptr) return 0;
  use.get()->entries.emplace_back(name, text);
  return 1;
}

TE_EXPORT void cef_string_multimap_clear(cef_string_multimap_t map) {
  MultimapUse use(map, "cef_string_multimap_clear");
  if (use.get() != nullptr) use.get()->entries.clear();
}

TE_EXPORT void cef_string_multimap_free(cef_string_multimap_t map) {
  EnterCriticalSection(&g_multimap_lock);
  bool ours = g_multimaps->erase(map) == 1;
  if (ours) {
    ++g_multimaps_freed;
    HeaderList().swap(static_cast<Multimap*>(map)->entries);
  }
  LeaveCriticalSection(&g_multimap_lock);
  if (!ours) Log("bad-free").Word("kind", "multimap").Ptr("ptr", map);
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
