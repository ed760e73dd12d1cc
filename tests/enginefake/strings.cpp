#include "tests/enginefake/strings.h"

#include <windows.h>

#include <cstring>
#include <set>

#include "tests/enginefake/records.h"

namespace enginefake {
namespace {

HANDLE g_heap = nullptr;
CRITICAL_SECTION g_userfree_lock;
std::set<const void*>* g_userfree = nullptr;  // outstanding userfree records
volatile LONG g_texts = 0;

// Texts longer than this are taken for garbage in a record.
const size_t kMaxText = 1 << 24;

struct Multimap {
  HeaderList entries;
};

CRITICAL_SECTION g_multimap_lock;
std::set<const void*>* g_multimaps = nullptr;  // live maps
long g_multimaps_allocated = 0;
long g_multimaps_freed = 0;

// Holds the multimap lock for a scope and finds the map; null, after a
// bad-multimap report, for one that is not live.
class MultimapUse {
 public:
  MultimapUse(cef_string_multimap_t map, const char* function) {
    EnterCriticalSection(&g_multimap_lock);
    if (g_multimaps->count(map) == 1)
      map_ = static_cast<Multimap*>(map);
    else
      ReportMisuse({Misuse::kBadMultimap, nullptr, function, map});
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
  return StringSet(text.data(), text.size(), out, 1);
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

cef_string_t View(const std::wstring& s) {
  return cef_string_t{const_cast<wchar_t*>(s.c_str()), s.size(), nullptr};
}

std::wstring ToWide(const cef_string_t* s) {
  if (s == nullptr || s->str == nullptr || s->length > kMaxText)
    return std::wstring();
  return std::wstring(s->str, s->length);
}

void* HeapCopy(const void* src, size_t bytes, size_t zero_tail) {
  char* p = static_cast<char*>(HeapAlloc(g_heap, 0, bytes + zero_tail));
  if (p == nullptr) return nullptr;
  if (bytes > 0) std::memcpy(p, src, bytes);
  std::memset(p + bytes, 0, zero_tail);
  return p;
}

void HeapRelease(void* p) { HeapFree(g_heap, 0, p); }

template <>
wchar_t* CopyChars(const wchar_t* src, size_t length) {
  auto* p = static_cast<wchar_t*>(HeapCopy(src, length * sizeof(wchar_t), sizeof(wchar_t)));
  if (p != nullptr) InterlockedIncrement(&g_texts);
  return p;
}

void FreeText(wchar_t* str) {
  InterlockedDecrement(&g_texts);
  HeapRelease(str);
}

long OutstandingTexts() { return g_texts; }

void StringClear(cef_string_t* s) { ClearChars(s); }

int StringSet(const wchar_t* src, size_t length, cef_string_t* output, int copy) {
  return SetChars(src, length, output, copy, &FreeText);
}

void* UserFreeAlloc(size_t bytes) {
  void* s = HeapAlloc(g_heap, HEAP_ZERO_MEMORY, bytes);
  if (s == nullptr) return nullptr;
  EnterCriticalSection(&g_userfree_lock);
  g_userfree->insert(s);
  LeaveCriticalSection(&g_userfree_lock);
  return s;
}

bool UserFreeRelease(void* s, const char* kind) {
  if (s == nullptr) return false;
  EnterCriticalSection(&g_userfree_lock);
  bool ours = g_userfree->erase(s) == 1;
  LeaveCriticalSection(&g_userfree_lock);
  if (!ours) ReportMisuse({Misuse::kBadFree, nullptr, kind, s});
  return ours;
}

void UserFreeUtf16Free(cef_string_userfree_utf16_t s) {
  if (!UserFreeRelease(s, "utf16")) return;
  ClearChars(s);
  HeapRelease(s);
}

cef_string_userfree_t NewUserFreeString(const std::wstring& s) {
  auto* out = static_cast<cef_string_userfree_t>(UserFreeAlloc(sizeof(cef_string_t)));
  if (out != nullptr) StringSet(s.data(), s.size(), out, 1);
  return out;
}

long OutstandingUserFreeStrings() {
  EnterCriticalSection(&g_userfree_lock);
  long n = static_cast<long>(g_userfree->size());
  LeaveCriticalSection(&g_userfree_lock);
  return n;
}

// Branch 2623's multimaps: sizes and indexes are ints; keys keep their case
// and order, and a key may come more than once.
cef_string_multimap_t MultimapAlloc() {
  auto* map = new Multimap();
  EnterCriticalSection(&g_multimap_lock);
  g_multimaps->insert(map);
  ++g_multimaps_allocated;
  LeaveCriticalSection(&g_multimap_lock);
  return map;
}

int MultimapSize(cef_string_multimap_t map) {
  MultimapUse use(map, "cef_string_multimap_size");
  if (use.get() == nullptr) return 0;
  return static_cast<int>(use.get()->entries.size());
}

int MultimapFindCount(cef_string_multimap_t map, const cef_string_t* key) {
  std::wstring name = ToWide(key);
  MultimapUse use(map, "cef_string_multimap_find_count");
  if (use.get() == nullptr) return 0;
  int count = 0;
  for (const auto& entry : use.get()->entries)
    if (entry.first == name) ++count;
  return count;
}

int MultimapEnumerate(cef_string_multimap_t map, const cef_string_t* key,
                      int value_index, cef_string_t* value) {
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

// The key or the value of entry index, copied out.
int MultimapEntry(cef_string_multimap_t map, int index, cef_string_t* out,
                  const char* function, bool key) {
  std::wstring text;
  {
    MultimapUse use(map, function);
    if (use.get() == nullptr || index < 0 ||
        static_cast<size_t>(index) >= use.get()->entries.size())
      return 0;
    const auto& entry = use.get()->entries[static_cast<size_t>(index)];
    text = key ? entry.first : entry.second;
  }
  return CopyOut(text, out);
}

int MultimapKey(cef_string_multimap_t map, int index, cef_string_t* key) {
  return MultimapEntry(map, index, key, "cef_string_multimap_key", true);
}

int MultimapValue(cef_string_multimap_t map, int index, cef_string_t* value) {
  return MultimapEntry(map, index, value, "cef_string_multimap_value", false);
}

int MultimapAppendOne(cef_string_multimap_t map, const cef_string_t* key,
                      const cef_string_t* value) {
  std::wstring name = ToWide(key);
  std::wstring text = ToWide(value);
  MultimapUse use(map, "cef_string_multimap_append");
  if (use.get() == nullptr) return 0;
  use.get()->entries.emplace_back(name, text);
  return 1;
}

void MultimapClear(cef_string_multimap_t map) {
  MultimapUse use(map, "cef_string_multimap_clear");
  if (use.get() != nullptr) use.get()->entries.clear();
}

void MultimapFree(cef_string_multimap_t map) {
  EnterCriticalSection(&g_multimap_lock);
  bool ours = g_multimaps->erase(map) == 1;
  if (ours) {
    ++g_multimaps_freed;
    HeaderList().swap(static_cast<Multimap*>(map)->entries);
  }
  LeaveCriticalSection(&g_multimap_lock);
  if (!ours) ReportMisuse({Misuse::kBadFree, nullptr, "multimap", map});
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
  use.get()->entries.insert(use.get()->entries.end(), entries.begin(), entries.end());
  return true;
}

long OutstandingMultimaps() {
  EnterCriticalSection(&g_multimap_lock);
  long n = g_multimaps_allocated - g_multimaps_freed;
  LeaveCriticalSection(&g_multimap_lock);
  return n;
}

}  // namespace enginefake
