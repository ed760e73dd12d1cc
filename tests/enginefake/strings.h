// The engine's strings and string multimaps as our test doubles hand them
// out. Every text comes from a private heap and goes back to it: a viewer
// that frees an engine string with its own allocator, or frees one twice, is
// reported (Misuse::kBadFree) instead of corrupting a heap. A freed map's
// memory is kept, emptied, so that its address never comes back for another
// map, and a call with a map that is not live is reported
// (Misuse::kBadMultimap) and answers 0.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/cef_capi.h"

namespace enginefake {

// Makes the heap and the registries; more calls do nothing.
void StringsInit();

// A view of s for passing to the viewer: no destructor, the text stays ours.
cef_string_t View(const std::wstring& s);
// The text of a string the viewer handed us; absent is empty.
std::wstring ToWide(const cef_string_t* s);

// Memory of the private heap: bytes copied, then zero_tail zero bytes.
void* HeapCopy(const void* src, size_t bytes, size_t zero_tail);
void HeapRelease(void* p);

// A text of ours, terminated, from the private heap. The UTF-16 ones, set
// into strings of the viewer's (to clear with cef_string_utf16_clear) and
// userfree strings, are counted, and FreeText is their destructor.
template <typename Ch>
Ch* CopyChars(const Ch* src, size_t length) {
  return static_cast<Ch*>(HeapCopy(src, length * sizeof(Ch), sizeof(Ch)));
}
template <>
wchar_t* CopyChars(const wchar_t* src, size_t length);
void FreeText(wchar_t* str);
long OutstandingTexts();

// The engine's set and clear of a string of any family: S holds str,
// length and dtor; a copy gets dtor, a view none.
template <typename S>
void ClearChars(S* s) {
  if (s == nullptr) return;
  if (s->str != nullptr && s->dtor != nullptr) s->dtor(s->str);
  s->str = nullptr;
  s->length = 0;
  s->dtor = nullptr;
}
template <typename S, typename Ch>
int SetChars(const Ch* src, size_t length, S* output, int copy, void (*dtor)(Ch*)) {
  if (output == nullptr) return 0;
  ClearChars(output);
  if (src == nullptr || length == 0) return 1;
  if (copy) {
    output->str = CopyChars(src, length);
    if (output->str == nullptr) return 0;
    output->length = length;
    output->dtor = dtor;
  } else {
    output->str = const_cast<Ch*>(src);
    output->length = length;
  }
  return 1;
}

// The string exports the viewer calls.
int StringSet(const wchar_t* src, size_t length, cef_string_t* output, int copy);
void StringClear(cef_string_t* s);
// A userfree record from the private heap, empty, and its free; kind names
// the string family in a bad-free report.
void* UserFreeAlloc(size_t bytes);
bool UserFreeRelease(void* s, const char* kind);
void UserFreeUtf16Free(cef_string_userfree_utf16_t s);
// A userfree string holding s, for the viewer to free.
cef_string_userfree_t NewUserFreeString(const std::wstring& s);
long OutstandingUserFreeStrings();

// Header lists: (name, value) in order, duplicates allowed.
using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

cef_string_multimap_t MultimapAlloc();
int MultimapSize(cef_string_multimap_t map);
int MultimapFindCount(cef_string_multimap_t map, const cef_string_t* key);
int MultimapEnumerate(cef_string_multimap_t map, const cef_string_t* key,
                      int value_index, cef_string_t* value);
int MultimapKey(cef_string_multimap_t map, int index, cef_string_t* key);
int MultimapValue(cef_string_multimap_t map, int index, cef_string_t* value);
int MultimapAppendOne(cef_string_multimap_t map, const cef_string_t* key,
                      const cef_string_t* value);
void MultimapClear(cef_string_multimap_t map);
void MultimapFree(cef_string_multimap_t map);
// The entries of a map the viewer hands us. False, after a bad-multimap
// report naming function, for a map that is not live.
bool MultimapRead(cef_string_multimap_t map, const char* function,
                  HeaderList* entries);
// Appends entries to such a map; false as MultimapRead.
bool MultimapAppend(cef_string_multimap_t map, const char* function,
                    const HeaderList& entries);
// Maps allocated and not yet freed.
long OutstandingMultimaps();

}  // namespace enginefake
