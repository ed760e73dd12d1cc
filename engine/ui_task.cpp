#include "engine/ui_task.h"

#include <utility>

#include "engine/cef_api.h"
#include "engine/cef_ref.h"
#include "engine/loader.h"  // Cef()
#include "engine/thread_check.h"

namespace {

// The engine holds the task until it has run, or until it drops it unrun.
class UiTask : public CefObject<cef_task_t> {
 public:
  explicit UiTask(std::function<void()> work) : work_(std::move(work)) {
    Record()->execute = &Execute;
  }

 private:
  static void CEF_CALLBACK Execute(cef_task_t* self) {
    ExpectThread(TID_UI, "Execute");
    GuardCallback([&] { static_cast<UiTask*>(From(self))->work_(); });
  }

  std::function<void()> work_;
};

}  // namespace

bool PostUiTask(std::function<void()> work) {
  if (Cef().post_task == nullptr) return false;
  RefPtr<UiTask> task = RefPtr<UiTask>::Adopt(new UiTask(std::move(work)));
  return Cef().post_task(TID_UI, task->Pass()) != 0;
}
