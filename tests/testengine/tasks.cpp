// The engine's UI tasks: cef_post_task queues a task from any thread, and
// the GUI thread runs the queue in its work time (cef_do_message_loop_work),
// as the engine runs its UI work there. cef_currently_on answers for the
// GUI thread as the engine's UI thread and for every other thread as one of
// the engine's own.
//   post-task thread= ok=          a task for a thread other than TID_UI,
//                                  or posted before cef_initialize or after
//                                  cef_shutdown (ok=0: released unrun)
//   tasks-dropped count=           tasks still queued at cef_shutdown,
//                                  released unrun
// Events: see the top of testcef.cpp.
#include <deque>

#include "tests/testengine/testcef.h"

namespace {

// Guarded by the engine lock; null until cef_initialize, null again once
// cef_shutdown has begun.
std::deque<cef_task_t*>* g_tasks = nullptr;

}  // namespace

void StartUiTasks() {
  EngineLock lock;
  if (g_tasks == nullptr) g_tasks = new std::deque<cef_task_t*>();
}

void StopUiTasks() {
  std::deque<cef_task_t*> left;
  {
    EngineLock lock;
    if (g_tasks == nullptr) return;
    left.swap(*g_tasks);
    delete g_tasks;
    g_tasks = nullptr;
  }
  if (!left.empty()) Log("tasks-dropped").Int("count", static_cast<long long>(left.size()));
  for (cef_task_t* task : left) ViewerRelease(task);
}

void RunUiTasks() {
  for (;;) {
    cef_task_t* task = nullptr;
    {
      EngineLock lock;
      if (g_tasks == nullptr || g_tasks->empty()) return;
      task = g_tasks->front();
      g_tasks->pop_front();
    }
    if (TE_SLOT(task, execute)) task->execute(task);
    ViewerRelease(task);
  }
}

TE_EXPORT int cef_post_task(cef_thread_id_t thread_id, cef_task_t* task) {
  if (task == nullptr) return 0;
  bool queued = false;
  if (thread_id == TID_UI) {
    EngineLock lock;
    if (g_tasks != nullptr) {
      g_tasks->push_back(task);
      queued = true;
    }
  }
  if (!queued) {
    Log("post-task").Int("thread", thread_id).Int("ok", 0);
    ViewerRelease(task);
  }
  return queued ? 1 : 0;
}

TE_EXPORT int cef_currently_on(cef_thread_id_t thread_id) {
  return (thread_id == TID_UI) == OnGuiThread() ? 1 : 0;
}
