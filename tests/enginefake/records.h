// The engine's records as our test doubles hand them out: the test engine
// (tests/testengine/, a libcef.dll of our own) and the unit tests, which
// call the viewer's records in-process. A record is its engine struct first,
// then its bookkeeping; the memory of a record is never given back while a
// test can still reach it, so a late call or an extra release is reported
// instead of landing in freed memory. Every slot the double does not fill
// holds a trap: a call of it is reported by the slot's name and ends the
// process, so a call the viewer starts making shows at once (a null slot
// would crash, and a crash under Wine opens a dialog that waits).
#pragma once

#include <windows.h>

#include <cstddef>
#include <iterator>
#include <utility>

#include "engine/cef_capi.h"
#include "tests/enginefake/command_line.h"

namespace enginefake {

// The bookkeeping of one record.
struct RecordInfo {
  const char* kind;  // browser, host, frame, request, response, callback, ...
  long id;           // unique in the process; 0 where nobody numbers them
  long browser;      // the browser it belongs to, 0 for none
  volatile LONG refs;
  void* owner;       // what the double keeps beside the record
  bool over_released;  // a release came at zero
};

// A misuse the doubles catch, and the hook that hears of it: the test
// engine logs it, the unit tests fail.
enum class Misuse {
  kOverRelease,       // a release at zero: record
  kAddRefAfterFree,   // an add_ref at zero: record
  kCallAfterRelease,  // a method called at zero: record, name = method
  kTrap,              // an unfilled slot called: record, name = slot
  kBadFree,           // a string or map not ours, or freed twice: name = kind
  kBadMultimap,       // a map function given a map not live: name = function
};
struct Report {
  Misuse what;
  const RecordInfo* record;
  const char* name;
  const void* ptr;
};
using Reporter = void (*)(const Report& report);
void SetReporter(Reporter reporter);
void ReportMisuse(const Report& report);

// The exit code of a process that called a trap.
const UINT kTrapExitCode = 70;
[[noreturn]] void SlotTrapped(const RecordInfo* info, const char* slot);

void InfoAddRef(RecordInfo* info);
// True when this release took the count to zero.
bool InfoRelease(RecordInfo* info);
// False, after a kCallAfterRelease report, when the record's count is zero.
// The call goes on as usual.
bool CheckLive(RecordInfo* info, const char* method);

// The slot names of each record, from the record declarations
// (slot_names.py): SlotNames<Struct>::kNames, in member order after base.
template <typename Struct>
struct SlotNames;
#include "slot_names.h"

template <typename Struct>
struct RecordHead {
  Struct record;
  RecordInfo info;

  // The base thunks, and traps in every other slot; refs is the count the
  // record starts with.
  void Init(const char* kind, long browser, LONG refs, void* owner) {
    ZeroMemory(&record, sizeof(record));
    FillTraps(std::make_index_sequence<kSlotCount>());
    cef_base_t* base = reinterpret_cast<cef_base_t*>(&record);
    base->size = sizeof(Struct);
    base->add_ref = &AddRefThunk;
    base->release = &ReleaseThunk;
    base->has_one_ref = &HasOneRefThunk;
    info.kind = kind;
    info.id = 0;
    info.browser = browser;
    info.refs = refs;
    info.owner = owner;
    info.over_released = false;
  }
  static RecordHead* From(const void* record) {
    return reinterpret_cast<RecordHead*>(const_cast<void*>(record));
  }

 private:
  static constexpr size_t kSlotCount = std::size(SlotNames<Struct>::kNames);
  static_assert(sizeof(cef_base_t) + kSlotCount * sizeof(void*) == sizeof(Struct),
                "one name a slot");

  template <size_t I>
  static long long CEF_CALLBACK Trap(Struct* self) {
    SlotTrapped(&From(self)->info, SlotNames<Struct>::kNames[I]);
  }
  template <size_t... I>
  void FillTraps(std::index_sequence<I...>) {
    using Slot = long long(CEF_CALLBACK*)(Struct*);
    auto* slots = reinterpret_cast<Slot*>(reinterpret_cast<char*>(&record) +
                                          sizeof(cef_base_t));
    ((slots[I] = &Trap<I>), ...);
  }
  static void CEF_CALLBACK AddRefThunk(cef_base_t* self) {
    InfoAddRef(&From(self)->info);
  }
  static int CEF_CALLBACK ReleaseThunk(cef_base_t* self) {
    return InfoRelease(&From(self)->info) ? 1 : 0;
  }
  static int CEF_CALLBACK HasOneRefThunk(cef_base_t* self) {
    return From(self)->info.refs == 1 ? 1 : 0;
  }
};

// The bookkeeping of any record built on RecordHead.
template <typename Struct>
RecordInfo* InfoOf(Struct* record) {
  return &RecordHead<Struct>::From(record)->info;
}

}  // namespace enginefake
