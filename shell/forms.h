// A small form library on the Win32 API: components that a layout resource
// creates by class name, windowed and painted controls, a timer, actions with
// shortcut keys, and forms whose event handlers are bound by name.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/layout.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

class TForm;
class TWinControl;

// A component owns the components created with it as owner and frees them,
// the last created first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }
  TComponent* FindComponent(const std::wstring& name) const;

  // Applies a property read from the layout; false when there is none of
  // that name. Event properties are bound through the form's handler names.
  virtual bool SetProperty(const std::wstring& name, const LayoutValue& value,
                           TForm& form);
  // Called once the whole layout is loaded.
  virtual void Loaded() {}
  // A component the layout nests inside this one (all belong to the form).
  virtual void ChildLoaded(TComponent*) {}
  // Scales the design-time sizes by m/d (screen resolution / 96).
  virtual void ScaleBy(int, int) {}

  std::wstring Name;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

// Creates components by class name, as the layout names them.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterComponentClass(const std::wstring& class_name,
                            TComponentFactory factory);
TComponent* CreateComponentOfClass(const std::wstring& class_name,
                                   TComponent* owner);

template <typename T>
struct ComponentClassRegistration {
  explicit ComponentClassRegistration(const wchar_t* class_name) {
    RegisterComponentClass(class_name,
                           [](TComponent* owner) { return new T(owner); });
  }
};

enum class TAlign { alNone, alClient };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TFormBorderStyle { bsNone, bsSizeable };

// A font as the layout describes it; the handle is made on first use.
class TFont {
 public:
  TFont() = default;
  ~TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;
  bool SetProperty(const std::wstring& name, const LayoutValue& value);
  HFONT Handle();

  std::wstring Name = L"MS Sans Serif";
  int Height = -11;
  bool Bold = false;
  COLORREF Color = RGB(0, 0, 0);

 private:
  HFONT handle_ = nullptr;
};

// A control with bounds inside its parent. Controls without a window of
// their own paint on their parent's surface.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner) : TComponent(owner) {}
  // Leaves its parent, which may outlive it.
  ~TControl() override;
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;
  void ScaleBy(int m, int d) override;

  virtual void SetParent(TWinControl* parent);
  TWinControl* Parent() const { return parent_; }
  virtual void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }
  virtual void SetVisible(bool visible);
  bool Visible() const { return visible_; }
  // The form this control lies on, or itself for a form.
  TForm* GetParentForm();

  // Painting of windowless controls, in the parent's client coordinates.
  virtual void Paint(HDC) {}
  virtual bool IsWindowed() const { return false; }
  void Invalidate();

  int Left = 0, Top = 0, Width = 0, Height = 0;
  TAlign Align = TAlign::alNone;

 protected:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  bool visible_ = true;
};

// A control with a window. The window is made when it is first needed
// (HandleNeeded), together with those of its windowed children.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner) : TControl(owner) {}
  ~TWinControl() override;
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;

  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded() { Handle(); }
  void DestroyHandle();
  bool IsWindowed() const override { return true; }
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetFocus();

  // The children, bottom of the z-order first.
  const std::vector<TControl*>& Controls() const { return controls_; }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void AlignControls();

  // The control whose window this is, for windows of ours; null otherwise.
  static TWinControl* FromHandle(HWND hwnd);

  COLORREF Color;
  // Whether the control takes the focus when its form is activated.
  bool TabStop = false;

 protected:
  struct CreateParams {
    const wchar_t* class_name;
    DWORD style;
    DWORD ex_style;
    std::wstring caption;
    int x, y, width, height;
    HWND parent;
  };
  virtual void FillCreateParams(CreateParams& params);
  // Makes the window; overrides add what belongs to the new window.
  virtual void CreateWnd();
  // Called before the window goes away.
  virtual void DestroyWnd() {}
  // The window procedure of the control; the default answers what every
  // control needs and hands the rest to the system.
  virtual LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT DefaultHandler(UINT msg, WPARAM wparam, LPARAM lparam);
  void PaintControls(HDC dc);

  HWND handle_ = nullptr;

 private:
  static LRESULT CALLBACK MainWndProc(HWND hwnd, UINT msg, WPARAM wparam,
                                      LPARAM lparam);
  std::vector<TControl*> controls_;
};

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;
};

// A rectangle with a fill colour and a one-pixel outline.
class TShape : public TControl {
 public:
  explicit TShape(TComponent* owner) : TControl(owner) {}
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;
  void Paint(HDC dc) override;

  COLORREF BrushColor = RGB(255, 255, 255);
  COLORREF PenColor = RGB(0, 0, 0);
};

// A label that shows UTF-16 text whatever the system's code page.
class TTntLabel : public TControl {
 public:
  explicit TTntLabel(TComponent* owner) : TControl(owner) {}
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;
  void ScaleBy(int m, int d) override;
  void Paint(HDC dc) override;
  void SetCaption(const std::wstring& caption);
  const std::wstring& Caption() const { return caption_; }

  TFont Font;
  bool Transparent = false;

 private:
  std::wstring caption_;
};

// A bitmap from the executable's resources, drawn unscaled at the top-left
// corner and cut off at the control's bounds.
class TTntImage : public TControl {
 public:
  explicit TTntImage(TComponent* owner) : TControl(owner) {}
  ~TTntImage() override;
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;
  void Paint(HDC dc) override;

 private:
  HBITMAP bitmap_ = nullptr;
};

// Calls OnTimer every Interval milliseconds while enabled, through a thread
// timer of the GUI thread.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner) : TComponent(owner) {}
  ~TTimer() override;
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;
  void Loaded() override { Update(); }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  TNotifyEvent OnTimer;

 private:
  void Update();
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);
  UINT interval_ = 1000;
  bool enabled_ = true;
  UINT_PTR id_ = 0;
};

// A shortcut is a virtual-key code plus these modifier bits.
enum : WORD { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };

class TAction : public TComponent {
 public:
  explicit TAction(TComponent* owner) : TComponent(owner) {}
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;
  void Execute() {
    if (OnExecute) OnExecute(this);
  }

  std::wstring Caption;
  WORD ShortCut = 0;
  TNotifyEvent OnExecute;
};

class TActionList : public TComponent {
 public:
  explicit TActionList(TComponent* owner) : TComponent(owner) {}
  void ChildLoaded(TComponent* child) override;
  // The action whose shortcut this is, or none.
  TAction* FindShortCut(WORD shortcut);
  bool Contains(const TAction* action) const;

 private:
  std::vector<TAction*> actions_;
};

// A top-level window built from a layout resource.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;
  bool SetProperty(const std::wstring& name, const LayoutValue& value,
                   TForm& form) override;
  void ScaleBy(int m, int d) override;

  // Creates the components the layout resource describes, binds the event
  // handlers by name, scales to the screen and runs OnCreate.
  void LoadLayout(const wchar_t* resource_name);
  void LoadLayoutText(const std::string& text);
  // The handler of this form class that bears this name, or none.
  virtual TNotifyEvent MethodAddress(const std::wstring& name);
  // Takes the form class's fields from the loaded components, before the
  // creation handler runs.
  virtual void BindComponents() {}
  // The component of this name and class; throws when there is none.
  template <typename T>
  T* Find(const wchar_t* name) {
    T* c = dynamic_cast<T*>(FindComponent(name));
    if (c == nullptr) MissingComponent(name);
    return c;
  }

  void Show();
  void Close();
  void SetCaption(const std::wstring& caption);
  const std::wstring& Caption() const { return caption_; }
  void SetWindowState(TWindowState state);
  TWindowState WindowState() const;
  void SetBorderStyle(TFormBorderStyle style);
  TFormBorderStyle BorderStyle() const { return border_style_; }
  // The action of the form's action lists whose shortcut this is, or none.
  TAction* FindShortCut(WORD shortcut);
  // Runs an action found by FindShortCut once the current message is done;
  // the key that triggered it is consumed already.
  void ExecuteLater(TAction* action);

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TFont Font;

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  DWORD StyleFor(TFormBorderStyle style) const;
  void PlaceMaximized();
  // Gives the focus to the first visible tab-stop control, when the focus
  // is not inside the form already.
  void FocusFirstControl();
  [[noreturn]] void MissingComponent(const wchar_t* name);
  void LoadObject(const LayoutObject& object, TComponent* component,
                  TWinControl* parent);

  std::wstring caption_;
  TWindowState window_state_ = TWindowState::wsNormal;
  TFormBorderStyle border_style_ = TFormBorderStyle::bsSizeable;
  bool shown_ = false;
  RECT normal_bounds_ = {0, 0, 0, 0};
  int pixels_per_inch_ = 96;
};

// Reads a raw-data resource of the executable.
std::string LoadRawResource(const wchar_t* name);
