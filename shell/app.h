// The GUI application: the GUI thread's COM apartment, the hidden
// application window that owns the forms, the message loop with its key
// routing, and the standard error report.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class TForm;

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Opens the GUI thread's single-threaded COM apartment and makes the
  // application window.
  void Initialize();
  // Creates a form (its layout is loaded and its creation handler runs);
  // the first one becomes the main form.
  template <typename T>
  void CreateForm(T*& reference) {
    T* form = new T(nullptr);
    reference = form;
    AddForm(form);
  }
  // Shows the main form and runs the message loop until it closes.
  void Run();
  // Ends the message loop.
  void Terminate();
  // Destroys the forms with their windows, then closes the COM apartment.
  void Finalize();

  // The standard error report for the exception being handled: a message
  // box, after which the program carries on. Call it inside a catch block.
  void HandleException();
  void ShowException(const std::wstring& message);

  HWND Handle() const { return handle_; }
  TForm* MainForm() const { return main_form_; }
  bool Terminated() const { return terminated_; }
  std::wstring Title;

 private:
  void AddForm(TForm* form);
  // Sees every message that any loop of the GUI thread takes from the queue.
  static LRESULT CALLBACK GetMessageHook(int code, WPARAM wparam, LPARAM lparam);

  HWND handle_ = nullptr;
  HHOOK key_hook_ = nullptr;
  bool com_initialised_ = false;
  bool terminated_ = false;
  TForm* main_form_ = nullptr;
  std::vector<TForm*> forms_;
};

extern TApplication* Application;

// The form shortcut a key-down message triggers: the nearest window of one of
// our controls on the way from the target up its parents (for a key aimed at
// the page, the browser view) decides the form. None for other messages.
class TAction;
TAction* ShortCutActionOf(const MSG& msg, TForm** form);

// The message-box text of a message as the error reports show it: with a
// full stop added unless it is empty or already ends in one.
std::wstring WithFullStop(const std::wstring& message);
