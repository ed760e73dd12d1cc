// Reference counts of the records the engine hands out, and references to
// the records the viewer hands in. Events: see the top of testcef.cpp.
#include "tests/testengine/testcef.h"

namespace {

// Every record ever handed out, for the leak report at cef_shutdown.
CRITICAL_SECTION g_registry_lock;
std::vector<ObjectInfo*>* g_registry = nullptr;

}  // namespace

void ObjectsInit() {
  if (g_registry != nullptr) return;
  InitializeCriticalSection(&g_registry_lock);
  g_registry = new std::vector<ObjectInfo*>();
}

void RegisterObject(ObjectInfo* info) {
  info->id = NextObjectId();
  EnterCriticalSection(&g_registry_lock);
  g_registry->push_back(info);
  LeaveCriticalSection(&g_registry_lock);
}

void InfoAddRef(ObjectInfo* info) {
  if (InterlockedIncrement(&info->refs) == 1) {
    // The count had reached zero: the real engine would have freed it.
    Log("add-ref-after-free")
        .Word("obj", info->kind)
        .Int("id", info->id)
        .Int("browser", info->browser);
  }
}

bool InfoRelease(ObjectInfo* info) {
  for (;;) {
    LONG refs = info->refs;
    if (refs <= 0) {
      Log("over-release")
          .Word("obj", info->kind)
          .Int("id", info->id)
          .Int("browser", info->browser);
      return false;
    }
    if (InterlockedCompareExchange(&info->refs, refs - 1, refs) == refs) {
      return refs - 1 == 0;
    }
  }
}

bool CheckLive(ObjectInfo* info, const char* method) {
  if (info->refs > 0) return true;
  Log("call-after-release")
      .Word("obj", info->kind)
      .Int("id", info->id)
      .Int("browser", info->browser)
      .Word("method", method);
  return false;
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

void SlotTrapped(const ObjectInfo* info, const char* slot) {
  Log("trap").Word("obj", info->kind).Int("id", info->id).Word("slot", slot);
  TerminateProcess(GetCurrentProcess(), kTrapExitCode);
  ExitProcess(kTrapExitCode);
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
