#include "shell/app.h"

#include <objbase.h>

#include <cstdint>
#include <cwchar>

#include "base/errors.h"
#include "base/window_class.h"
#include "shell/program_folder.h"

namespace {

const wchar_t kApplicationClass[] = L"TApplication";

GuiApplication* g_application = nullptr;
// How many of our own reports are up: their keys are theirs alone.
int g_reports_up = 0;

// Windows 8's WM_POINTERDOWN and WM_POINTERUP, which the build for Windows 7
// does not name.
const UINT kPointerDown = 0x0246;
const UINT kPointerUp = 0x0247;

// The reader's own input: no page can make these, and the engine's windows,
// the page's among them, take theirs from our thread's queue.
bool IsReaderInput(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_TOUCH:
    case kPointerDown:
    case kPointerUp:
      return true;
  }
  return false;
}

// The program's name as the error reports show it: the executable's file
// name without its extension.
std::wstring ProgramTitle() {
  std::wstring name = FileNameOf(ExecutablePath());
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

// Where the reader's input of msg goes: into the main window, or into a box
// the main window owns that the engine shows for the page (an alert); our
// own reports are neither; nor is any other message.
struct InputPlace {
  bool in_main = false;
  HWND box = nullptr;
};
InputPlace PlaceOf(const MSG& msg) {
  InputPlace place;
  HWND main = g_application != nullptr ? g_application->main_window() : nullptr;
  if (main == nullptr || msg.hwnd == nullptr || !IsReaderInput(msg.message)) return place;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  place.in_main = root == main;
  wchar_t window_class[16] = L"";
  GetClassNameW(root, window_class, 16);
  if (!place.in_main && g_reports_up == 0 && GetWindow(root, GW_OWNER) == main &&
      lstrcmpW(window_class, L"#32770") == 0)
    place.box = root;
  return place;
}

// The key action of a key-down, for the place it goes to: every action in
// the main window; in a page's box, whose Esc is its own, only F5, which
// closes the box and loads the book again: while a page's box is up the
// main window takes no input and the page loads nothing, and no page's box
// may keep the reader from the book. Posted to the main window; true when
// msg was taken for it.
bool PostKeyAction(const MSG& msg, const InputPlace& place) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  if (!place.in_main && place.box == nullptr) return false;
  const bool alt = (msg.lParam & 0x20000000) != 0;  // the context code
  const KeyAction action = KeyActionFor(static_cast<UINT>(msg.wParam), GetKeyState(VK_SHIFT) < 0,
                                        GetKeyState(VK_CONTROL) < 0, alt);
  if (action == KeyAction::kNone || (!place.in_main && action != KeyAction::kReload))
    return false;
  PostMessageW(g_application->main_window(), WM_KEYACTION, static_cast<WPARAM>(action),
               reinterpret_cast<LPARAM>(place.box));
  return true;
}

// The engine's work, run from the pump, takes the thread's pending messages
// from the queue and dispatches them itself, key messages aimed at the page
// among them. So the keys are looked at as any loop takes them, not only as
// ours does: a key-down that triggers an action is turned into WM_NULL,
// which nobody acts on, and the action runs once the current message is
// done. The same hook notes the reader's input in the main window.
LRESULT CALLBACK GetMessageHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && wparam == PM_REMOVE && g_application != nullptr) {
    MSG* msg = reinterpret_cast<MSG*>(lparam);
    const InputPlace place = PlaceOf(*msg);
    if (place.in_main && g_application->input_observer() != nullptr)
      g_application->input_observer()(g_application->main_window());
    if (PostKeyAction(*msg, place)) msg->message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// A modal box (the engine's box for a page, our reports) takes its
// messages in a loop of its own, which the message hook does not see.
LRESULT CALLBACK MessageFilterHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code >= 0 && g_application != nullptr) {
    const MSG* msg = reinterpret_cast<const MSG*>(lparam);
    if (PostKeyAction(*msg, PlaceOf(*msg))) return 1;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// The module that holds an address, as a bare file name, and the address
// relative to the module's base (null for an unknown address).
void ModuleOf(void* address, std::wstring& name, const void*& offset) {
  HMODULE module = nullptr;
  if (address == nullptr ||
      !GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module))
    module = GetModuleHandleW(nullptr);
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  name = FileNameOf(std::wstring(path, n));
  offset = address == nullptr ? nullptr
                              : reinterpret_cast<const void*>(
                                    reinterpret_cast<uintptr_t>(address) -
                                    reinterpret_cast<uintptr_t>(module));
}

}  // namespace

KeyAction KeyActionFor(UINT virtual_key, bool shift, bool ctrl, bool alt) {
  if (shift || ctrl || alt) return KeyAction::kNone;
  switch (virtual_key) {
    case VK_F11:
      return KeyAction::kEnterFullscreen;
    case VK_ESCAPE:
      return KeyAction::kExitFullscreen;
    case VK_F5:
      return KeyAction::kReload;
  }
  return KeyAction::kNone;
}

GuiApplication::GuiApplication() {
  // The shell needs COM on the thread that calls it; this is that thread.
  com_initialised_ =
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = WNDCLASSEXW();
  wc.lpfnWndProc = DefWindowProcW;
  wc.hIcon = LoadIconW(instance, L"MAINICON");
  wc.lpszClassName = kApplicationClass;
  RegisterWindowClass(wc);
  // Never shown: it owns the main window and the shell calls; the main
  // window has the taskbar button.
  window_ = CreateWindowExW(0, kApplicationClass, ProgramTitle().c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU, 0, 0, 0, 0,
                            nullptr, nullptr, instance, nullptr);
  if (window_ == nullptr) throw EOSError(GetLastError());
  key_hook_ = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, GetCurrentThreadId());
  box_hook_ = SetWindowsHookExW(WH_MSGFILTER, &MessageFilterHook, nullptr, GetCurrentThreadId());
  if (key_hook_ == nullptr || box_hook_ == nullptr) {
    const DWORD code = GetLastError();
    if (key_hook_ != nullptr) UnhookWindowsHookEx(key_hook_);
    if (box_hook_ != nullptr) UnhookWindowsHookEx(box_hook_);
    DestroyWindow(window_);
    throw EOSError(code);
  }
  g_application = this;
}

GuiApplication::~GuiApplication() {
  g_application = nullptr;
  UnhookWindowsHookEx(key_hook_);
  UnhookWindowsHookEx(box_hook_);
  DestroyWindow(window_);
  if (com_initialised_) CoUninitialize();
}

void GuiApplication::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void ReportException() { ReportError(DescribeCurrentException().message, ProgramTitle()); }

void ReportError(const std::wstring& message, const std::wstring& caption) {
  HWND owner = nullptr;
  if (g_application != nullptr) {
    HWND main = g_application->main_window();
    owner = main != nullptr && IsWindowVisible(main) ? main : g_application->window();
  }
  ++g_reports_up;
  MessageBoxW(owner, WithFullStop(message).c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
  --g_reports_up;
}

std::wstring LastChanceText(const std::wstring& class_name, const std::wstring& module_name,
                            const void* address, const std::wstring& message) {
  wchar_t hex[32];
  std::swprintf(hex, 32, L"%0*llX", static_cast<int>(sizeof(void*) * 2),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
  return L"Exception " + class_name + L" in module " + module_name + L" at " + hex + L".\r\n" +
         WithFullStop(message) + L"\r\n";
}

void ReportFatalException() {
  const ExceptionReport report = DescribeCurrentException();
  std::wstring module;
  const void* offset = nullptr;
  ModuleOf(report.address, module, offset);
  MessageBoxW(nullptr, LastChanceText(report.class_name, module, offset, report.message).c_str(),
              L"Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}
