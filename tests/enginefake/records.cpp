#include "tests/enginefake/records.h"

namespace enginefake {
namespace {

Reporter g_reporter = nullptr;

}  // namespace

void SetReporter(Reporter reporter) { g_reporter = reporter; }

void ReportMisuse(const Report& report) {
  if (g_reporter != nullptr) g_reporter(report);
}

void SlotTrapped(const RecordInfo* info, const char* slot) {
  ReportMisuse({Misuse::kTrap, info, slot, nullptr});
  TerminateProcess(GetCurrentProcess(), kTrapExitCode);
  ExitProcess(kTrapExitCode);
}

void InfoAddRef(RecordInfo* info) {
  // From zero: the real engine would have freed it.
  if (InterlockedIncrement(&info->refs) == 1)
    ReportMisuse({Misuse::kAddRefAfterFree, info, nullptr, nullptr});
}

bool InfoRelease(RecordInfo* info) {
  for (;;) {
    LONG refs = info->refs;
    if (refs <= 0) {
      info->over_released = true;
      ReportMisuse({Misuse::kOverRelease, info, nullptr, nullptr});
      return false;
    }
    if (InterlockedCompareExchange(&info->refs, refs - 1, refs) == refs)
      return refs - 1 == 0;
  }
}

bool CheckLive(RecordInfo* info, const char* method) {
  if (info->refs > 0) return true;
  ReportMisuse({Misuse::kCallAfterRelease, info, method, nullptr});
  return false;
}

}  // namespace enginefake
