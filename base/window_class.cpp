#include "base/window_class.h"

#include <set>
#include <string>

#include "base/errors.h"

void RegisterWindowClass(WNDCLASSEXW wc) {
  // Window classes are used on the GUI thread only.
  static std::set<std::wstring> registered;
  const std::wstring name = wc.lpszClassName;
  if (registered.count(name) != 0) return;
  wc.cbSize = sizeof(wc);
  wc.hInstance = GetModuleHandleW(nullptr);
  if (!RegisterClassExW(&wc)) throw EOSError(GetLastError());
  registered.insert(name);
}
