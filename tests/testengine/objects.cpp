// Reference counts of the records the engine hands out, and references to
// the records the viewer hands in. Events: see the top of testcef.cpp.
#include "tests/testengine/testcef.h"

namespace {

// Every record ever handed out, for the leak report at cef_shutdown.
CRITICAL_SECTION g_registry_lock;
std::vector<ObjectInfo*>* g_registry = nullptr;

// A misuse as a log line (format at the top of testcef.cpp).
void LogMisuse(const enginefake::Report& r) {
  using enginefake::Misuse;
  const char* events[] = {"over-release", "add-ref-after-free", "call-after-release",
                          "trap", "bad-free", "bad-multimap"};
  LogLine line(events[static_cast<int>(r.what)]);
  switch (r.what) {
    case Misuse::kBadFree:
      line.Word("kind", r.name).Ptr("ptr", r.ptr);
      return;
    case Misuse::kBadMultimap:
      line.Word("function", r.name).Ptr("ptr", r.ptr);
      return;
    case Misuse::kTrap:
      line.Word("obj", r.record->kind).Int("id", r.record->id).Word("slot", r.name);
      return;
    default:
      line.Word("obj", r.record->kind).Int("id", r.record->id)
          .Int("browser", r.record->browser);
      if (r.what == Misuse::kCallAfterRelease) line.Word("method", r.name);
      return;
  }
}

}  // namespace

void ObjectsInit() {
  if (g_registry != nullptr) return;
  InitializeCriticalSection(&g_registry_lock);
  g_registry = new std::vector<ObjectInfo*>();
  enginefake::SetReporter(&LogMisuse);
}

void RegisterObject(ObjectInfo* info) {
  info->id = NextObjectId();
  EnterCriticalSection(&g_registry_lock);
  g_registry->push_back(info);
  LeaveCriticalSection(&g_registry_lock);
}

int ReportLeaks() {
  EnterCriticalSection(&g_registry_lock);
  std::vector<ObjectInfo*> snapshot = *g_registry;
  LeaveCriticalSection(&g_registry_lock);
  int leaks = 0;
  for (ObjectInfo* info : snapshot) {
    if (info->refs <= 0) continue;
    ++leaks;
    Log("leak")
        .Word("obj", info->kind)
        .Int("id", info->id)
        .Int("browser", info->browser)
        .Int("refs", info->refs);
  }
  if (long strings = OutstandingUserFreeStrings()) {
    ++leaks;
    Log("leak").Word("obj", "userfree-string").Int("count", strings);
  }
  if (long maps = OutstandingMultimaps()) {
    ++leaks;
    Log("leak").Word("obj", "multimap").Int("count", maps);
  }
  return leaks;
}

std::string Unreleased(const std::vector<ObjectInfo*>& infos) {
  std::string out;
  for (const ObjectInfo* info : infos) {
    if (info == nullptr || info->refs <= 0) continue;
    if (!out.empty()) out += ',';
    out += info->kind;
    out += '#';
    out += std::to_string(info->id);
  }
  return out;
}

bool MemberExists(const void* record, size_t end_offset) {
  const cef_base_t* base = static_cast<const cef_base_t*>(record);
  return end_offset <= base->size;
}

void ViewerAddRef(void* record) {
  auto* base = static_cast<cef_base_t*>(record);
  if (base == nullptr) return;
  if (TE_SLOT(base, add_ref)) {
    base->add_ref(base);
  } else {
    Log("missing-slot").Word("slot", "add_ref").Ptr("record", record);
  }
}

int ViewerRelease(void* record) {
  auto* base = static_cast<cef_base_t*>(record);
  if (base == nullptr) return 0;
  if (!TE_SLOT(base, release)) {
    Log("missing-slot").Word("slot", "release").Ptr("record", record);
    return 0;
  }
  return base->release(base);
}
