#include "shell/page_events.h"

#include <utility>

void PageEvents::Post(HWND hwnd, PageEvent event) {
  std::lock_guard<std::mutex> hold(lock_);
  queued_.push_back(std::move(event));
  if (!PostMessageA(hwnd, queued_.back().message, 0, 0)) queued_.pop_back();
}

std::optional<PageEvent> PageEvents::Take() {
  std::lock_guard<std::mutex> hold(lock_);
  if (queued_.empty()) return std::nullopt;
  PageEvent event = std::move(queued_.front());
  queued_.pop_front();
  if (event.message == WM_BROWSERPOPUP) {
    for (auto later = queued_.rbegin(); later != queued_.rend(); ++later)
      if (later->message == WM_BROWSERPOPUP) {
        event.text = later->text;
        break;
      }
  }
  return event;
}
