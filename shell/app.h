// The GUI application around the main window: the GUI thread's COM
// apartment, the hidden window that owns the main window, the key hook, the
// message loop and the error reports.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// What a key-down does in the main window. Only the bare keys act: with
// Shift, Ctrl or Alt held they go to the page like any other key.
enum class KeyAction { kNone, kEnterFullscreen, kExitFullscreen, kReload };
KeyAction KeyActionFor(UINT virtual_key, bool shift, bool ctrl, bool alt);

// Posted to the main window for a key-down the hook took; wparam holds the
// KeyAction, lparam the box the key went to (a window the main window
// owns), or 0 for a key in the main window.
const UINT WM_KEYACTION = WM_APP + 1;

// Told of the reader's own key, button or touch in the main window, as the
// GUI thread takes it from its queue, before the page sees it.
using ReaderInputObserver = void (*)(HWND main_window);

class GuiApplication {
 public:
  // Opens the GUI thread's single-threaded COM apartment, makes the hidden
  // application window and installs the key hook; throws EOSError.
  GuiApplication();
  // Destroys the application window with the windows it owns, then closes
  // the apartment.
  ~GuiApplication();
  GuiApplication(const GuiApplication&) = delete;
  GuiApplication& operator=(const GuiApplication&) = delete;

  HWND window() const { return window_; }
  // The window the key hook acts for, and the owner of the error reports
  // while it is visible; observer hears of the reader's input in it.
  void SetMainWindow(HWND hwnd, ReaderInputObserver observer = nullptr) {
    main_window_ = hwnd;
    input_observer_ = observer;
  }
  HWND main_window() const { return main_window_; }
  ReaderInputObserver input_observer() const { return input_observer_; }

  // Dispatches the GUI thread's messages until WM_QUIT.
  void Run();

 private:
  HWND window_ = nullptr;
  HWND main_window_ = nullptr;
  ReaderInputObserver input_observer_ = nullptr;
  HHOOK key_hook_ = nullptr;
  HHOOK box_hook_ = nullptr;
  bool com_initialised_ = false;
};

// The standard error report for the exception being handled: a message box
// captioned with the program's name, after which the program carries on.
// Call it inside a catch block.
void ReportException();

// The standard error report of message, under caption (where the main
// window's name says more than the program's).
void ReportError(const std::wstring& message, const std::wstring& caption);

// The last-chance report of a failure that ends the program: a task-modal
// "Application Error" box. Call it inside a catch block.
void ReportFatalException();

// Its text: "Exception %s in module %s at %p.\r\n%s%s\r\n", with the class
// name, the module and the address (relative to the module's base) where
// the exception was raised, and the message with its full stop.
std::wstring LastChanceText(const std::wstring& class_name, const std::wstring& module_name,
                            const void* address, const std::wstring& message);
