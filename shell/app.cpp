#include "shell/app.h"

#include <objbase.h>

#include <new>

#include "engine/exceptions.h"
#include "shell/forms.h"

TApplication* Application = nullptr;

namespace {

LRESULT CALLBACK AppWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The program's name as the error reports show it: the executable's file
// name without its extension.
std::wstring ProgramTitle() {
  wchar_t path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  std::wstring name(path, n);
  size_t slash = name.find_last_of(L"\\/:");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

// The shortcut value of a key-down: the virtual key with the modifiers held.
WORD ShortCutOf(const MSG& msg) {
  WORD shortcut = static_cast<WORD>(msg.wParam & 0xFF);
  if (GetKeyState(VK_SHIFT) < 0) shortcut |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) shortcut |= scCtrl;
  if (msg.lParam & 0x20000000) shortcut |= scAlt;  // the context code: Alt held
  return shortcut;
}

}  // namespace

std::wstring WithFullStop(const std::wstring& message) {
  if (message.empty() || message.back() == L'.') return message;
  return message + L'.';
}

TApplication::TApplication() {
  Application = this;
  Title = ProgramTitle();
}

TApplication::~TApplication() {
  Finalize();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (handle_ != nullptr) return;
  // The shell needs COM on the thread that calls it; this is that thread.
  com_initialised_ = SUCCEEDED(CoInitializeEx(
      nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = WNDCLASSEXW();
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &AppWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, L"MAINICON");
  wc.lpszClassName = L"TApplication";
  RegisterClassExW(&wc);
  // Never shown: it owns the forms and is the owner window of the shell
  // calls; the main form has the taskbar button.
  handle_ = CreateWindowExW(0, L"TApplication", Title.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU,
                            0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (handle_ == nullptr) throw EOSError(GetLastError());
  key_hook_ = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr,
                                GetCurrentThreadId());
  if (key_hook_ == nullptr) throw EOSError(GetLastError());
}

void TApplication::AddForm(TForm* form) {
  forms_.push_back(form);
  if (main_form_ == nullptr) main_form_ = form;
}

TAction* ShortCutActionOf(const MSG& msg, TForm** form) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return nullptr;
  for (HWND hwnd = msg.hwnd; hwnd != nullptr; hwnd = GetParent(hwnd)) {
    if (TWinControl* control = TWinControl::FromHandle(hwnd)) {
      TForm* f = control->GetParentForm();
      if (f == nullptr) return nullptr;
      if (form != nullptr) *form = f;
      return f->FindShortCut(ShortCutOf(msg));
    }
  }
  return nullptr;
}

// The engine's work, run from the pump, takes the thread's pending messages
// from the queue and dispatches them itself, key messages aimed at the page
// among them. So the shortcuts look at each message as any loop takes it,
// not only at those our own loop gets: a key-down that triggers an action is
// turned into WM_NULL, which nobody dispatches, and the action runs once the
// current message is done.
LRESULT CALLBACK TApplication::GetMessageHook(int code, WPARAM wparam,
                                              LPARAM lparam) {
  if (code == HC_ACTION && wparam == PM_REMOVE) {
    MSG* msg = reinterpret_cast<MSG*>(lparam);
    try {
      TForm* form = nullptr;
      if (TAction* action = ShortCutActionOf(*msg, &form)) {
        msg->message = WM_NULL;
        form->ExecuteLater(action);
      }
    } catch (...) {
      // Deciding about a key never fails the loop that took it.
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void TApplication::Run() {
  if (main_form_ == nullptr) return;
  try {
    main_form_->Show();
  } catch (...) {
    HandleException();
  }
  MSG msg;
  while (!terminated_) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    try {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } catch (...) {
      HandleException();
    }
  }
}

void TApplication::Terminate() {
  if (!terminated_) {
    terminated_ = true;
    PostQuitMessage(0);
  }
}

void TApplication::Finalize() {
  // The last form first; each takes its windows with it.
  while (!forms_.empty()) {
    TForm* form = forms_.back();
    forms_.pop_back();
    delete form;
  }
  main_form_ = nullptr;
  if (key_hook_ != nullptr) {
    UnhookWindowsHookEx(key_hook_);
    key_hook_ = nullptr;
  }
  if (handle_ != nullptr) {
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
  if (com_initialised_) {
    CoUninitialize();
    com_initialised_ = false;
  }
}

void TApplication::HandleException() {
  try {
    throw;
  } catch (const Exception& e) {
    ShowException(e.Message());
  } catch (const std::bad_alloc&) {
    ShowException(L"Out of memory");
  } catch (const std::exception& e) {
    std::string what = e.what();
    ShowException(std::wstring(what.begin(), what.end()));
  } catch (...) {
    ShowException(L"Unknown error");
  }
}

void TApplication::ShowException(const std::wstring& message) {
  HWND owner = main_form_ != nullptr && main_form_->HandleAllocated() &&
                       IsWindowVisible(main_form_->Handle())
                   ? main_form_->Handle()
                   : handle_;
  MessageBoxW(owner, WithFullStop(message).c_str(), Title.c_str(),
              MB_OK | MB_ICONSTOP);
}
