/*
 * Turns a textual layout resource into a tree of components and runs it as Win32 windows.
 * LoadLayoutText parses the text, LoadObject creates, parents and fills each component, and then
 * binding, scaling, Loaded and OnCreate follow in that order. Windows are made later, when a
 * handle is first needed; their messages enter at MainWndProc, which finds the object through a
 * window property and calls its virtual WndProc. Controls without a window are painted by the
 * panel that holds them. Owners delete their components, whereas a parent only refers to its
 * controls, so the destructors unlink both relations.
 */
#include "shell/forms.h"

#include <algorithm>

#include "engine/exceptions.h"
#include "shell/app.h"

namespace {

// The window property that leads from an HWND back to its object; MainWndProc sets it at
// WM_NCCREATE and removes it at WM_NCDESTROY.
const wchar_t kControlProperty[] = L"ViewerControl";

// A local static is built on first use, so a registration made by another static initialiser finds
// the map ready.
std::map<std::wstring, TComponentFactory>& ComponentClasses() {
  static std::map<std::wstring, TComponentFactory> classes;
  return classes;
}

[[noreturn]] void InvalidValue(const std::wstring& name) {
  throw Exception(L"Invalid property value: " + name);
}

int IntegerOf(const std::wstring& name, const LayoutValue& v) {
  if (v.kind != LayoutValue::kInteger) InvalidValue(name);
  return static_cast<int>(v.integer);
}

// Only the exact spellings True and False pass; numbers are not taken as booleans.
bool BooleanOf(const std::wstring& name, const LayoutValue& v) {
  if (v.kind == LayoutValue::kIdentifier && v.text == L"True") return true;
  if (v.kind == LayoutValue::kIdentifier && v.text == L"False") return false;
  InvalidValue(name);
}

std::wstring StringOf(const std::wstring& name, const LayoutValue& v) {
  if (v.kind != LayoutValue::kString) InvalidValue(name);
  return v.text;
}

// Colours as the layout writes them: a number (0x00BBGGRR) or a name.
COLORREF ColorOf(const std::wstring& name, const LayoutValue& v) {
  // The low byte is red, so 255 gives pure red and 0xFF0000 pure blue.
  if (v.kind == LayoutValue::kInteger) return static_cast<COLORREF>(v.integer);
  static const struct {
    const wchar_t* name;
    COLORREF color;
  } kNamed[] = {{L"clBlack", RGB(0, 0, 0)},       {L"clWhite", RGB(255, 255, 255)},
                {L"clBlue", RGB(0, 0, 255)},      {L"clSilver", RGB(192, 192, 192)},
                {L"clGray", RGB(128, 128, 128)},  {L"clRed", RGB(255, 0, 0)},
                {L"clNavy", RGB(0, 0, 128)},      {L"clCream", RGB(255, 251, 240)}};
  if (v.kind == LayoutValue::kIdentifier) {
    // System colours are looked up when the property is read; what gets stored is the plain value
    // of that moment.
    if (v.text == L"clBtnFace") return GetSysColor(COLOR_BTNFACE);
    if (v.text == L"clWindow") return GetSysColor(COLOR_WINDOW);
    for (const auto& c : kNamed)
      if (v.text == c.name) return c.color;
  }
  InvalidValue(name);
}

// Resolves a handler by name through the form's MethodAddress. An unknown name stops the loading
// here, so a misspelt handler can't turn into an event that silently does nothing.
TNotifyEvent EventOf(const std::wstring& name, const LayoutValue& v,
                     TForm& form) {
  if (v.kind != LayoutValue::kIdentifier) InvalidValue(name);
  TNotifyEvent handler = form.MethodAddress(v.text);
  if (!handler) throw Exception(L"Invalid property value: " + name + L" = " + v.text);
  return handler;
}

// Called before each window is made. A name that is registered already is left alone, so all
// windows of a class share the procedure of its first registration.
void RegisterWindowClass(const wchar_t* class_name, WNDPROC proc) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc;
  if (GetClassInfoExW(instance, class_name, &wc)) return;
  wc = WNDCLASSEXW();
  wc.cbSize = sizeof(wc);
  // No background brush is set for the class; the WM_ERASEBKGND and WM_PAINT handlers fill the
  // background with the control's Color.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(instance, L"MAINICON");
  wc.lpszClassName = class_name;
  if (!RegisterClassExW(&wc)) throw EOSError(GetLastError());
}

int ScreenPixelsPerInch() {
  HDC dc = GetDC(nullptr);
  int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return ppi > 0 ? ppi : 96;
}

}  // namespace

// ---------------------------------------------------------------- component

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  // The list keeps the order of creation, which FindComponent, the loading loops and the
  // destructor all go by.
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

// Deletes the owned components, last created first. The list is swapped out and each owner_
// cleared beforehand, because a component's destructor otherwise erases itself from its owner's
// list, which would upset this loop.
TComponent::~TComponent() {
  std::vector<TComponent*> owned;
  owned.swap(components_);
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    (*it)->owner_ = nullptr;
    delete *it;
  }
  if (owner_ != nullptr) {
    // Reached when a component is deleted on its own: leaving the entry would make the owner
    // delete it a second time.
    auto& siblings = owner_->components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this),
                   siblings.end());
  }
}

// Looks only at directly owned components and returns the first exact match. LoadObject makes the
// form own every component of the layout, so on a form this finds nested ones too.
TComponent* TComponent::FindComponent(const std::wstring& name) const {
  for (TComponent* c : components_)
    if (c->Name == name) return c;
  return nullptr;
}

// The end of the SetProperty chain. Each class handles the names it knows and passes the rest down
// to its base; false from here makes LoadObject report an unknown property.
bool TComponent::SetProperty(const std::wstring&, const LayoutValue&, TForm&) {
  return false;
}

void RegisterComponentClass(const std::wstring& class_name,
                            TComponentFactory factory) {
  // Registering a name again replaces the earlier factory.
  ComponentClasses()[class_name] = std::move(factory);
}

TComponent* CreateComponentOfClass(const std::wstring& class_name,
                                   TComponent* owner) {
  // Being static, these are constructed once, at the first call, and before the lookup below needs
  // them.
  static const ComponentClassRegistration<TPanel> panel(L"TPanel");
  static const ComponentClassRegistration<TShape> shape(L"TShape");
  static const ComponentClassRegistration<TTntLabel> label(L"TTntLabel");
  static const ComponentClassRegistration<TTntImage> image(L"TTntImage");
  static const ComponentClassRegistration<TTimer> timer(L"TTimer");
  static const ComponentClassRegistration<TAction> action(L"TAction");
  static const ComponentClassRegistration<TActionList> list(L"TActionList");
  auto it = ComponentClasses().find(class_name);
  if (it == ComponentClasses().end())
    throw Exception(L"Class " + class_name + L" not found");
  return it->second(owner);
}

// --------------------------------------------------------------------- font

TFont::~TFont() {
  if (handle_ != nullptr) DeleteObject(handle_);
}

bool TFont::SetProperty(const std::wstring& name, const LayoutValue& value) {
  if (name == L"Name") {
    Name = StringOf(name, value);
  } else if (name == L"Height") {
    Height = IntegerOf(name, value);
  } else if (name == L"Color") {
    Color = ColorOf(name, value);
  } else if (name == L"Style") {
    if (value.kind != LayoutValue::kSet) InvalidValue(name);
    // Of the style set only fsBold counts; a set without it, such as an empty one, turns bold off.
    Bold = std::find(value.set.begin(), value.set.end(), L"fsBold") != value.set.end();
  } else if (name == L"Charset") {
    // Every text here is UTF-16; the character set plays no part.
  } else {
    return false;
  }
  // The cached font was built from the old values. Dropping it makes the next Handle() build a new
  // one, so a handle obtained earlier must not be used after a property was set.
  if (handle_ != nullptr) {
    DeleteObject(handle_);
    handle_ = nullptr;
  }
  return true;
}

// Creates the GDI font on first use and keeps it. It stays the property of this object, so callers
// select it but don't delete it.
HFONT TFont::Handle() {
  if (handle_ == nullptr) {
    LOGFONTW lf = LOGFONTW();
    // GDI reads a negative height as the character height and a positive one as the height of the
    // whole cell.
    lf.lfHeight = Height;
    lf.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    // Copies at most LF_FACESIZE - 1 characters and the terminator, so a longer name is cut
    // instead of overrunning the field.
    lstrcpynW(lf.lfFaceName, Name.c_str(), LF_FACESIZE);
    handle_ = CreateFontIndirectW(&lf);
  }
  return handle_;
}

// ------------------------------------------------------------------ control

bool TControl::SetProperty(const std::wstring& name, const LayoutValue& value,
                           TForm& form) {
  // The bounds go straight into the fields, with no repaint and no window moved; a window created
  // afterwards takes them up through FillCreateParams.
  if (name == L"Left") {
    Left = IntegerOf(name, value);
  } else if (name == L"Top") {
    Top = IntegerOf(name, value);
  } else if (name == L"Width") {
    Width = IntegerOf(name, value);
  } else if (name == L"Height") {
    Height = IntegerOf(name, value);
  } else if (name == L"Visible") {
    visible_ = BooleanOf(name, value);
  } else if (name == L"Align") {
    if (value.kind == LayoutValue::kIdentifier && value.text == L"alClient")
      Align = TAlign::alClient;
    else if (value.kind == LayoutValue::kIdentifier && value.text == L"alNone")
      Align = TAlign::alNone;
    else
      InvalidValue(name);
  } else {
    return TComponent::SetProperty(name, value, form);
  }
  return true;
}

// A parent destroyed earlier has already cleared parent_, so the pointer is never followed into a
// dead object.
TControl::~TControl() {
  if (parent_ != nullptr) parent_->RemoveControl(this);
}

// MulDiv rounds to the nearest pixel, and position and size are rounded separately. From 96 to 120
// dpi, Left 10 and Width 10 each become 13 (12.5 rounded up), so the right edge lands at 26, not
// at 25.
void TControl::ScaleBy(int m, int d) {
  SetBounds(MulDiv(Left, m, d), MulDiv(Top, m, d), MulDiv(Width, m, d),
            MulDiv(Height, m, d));
}

void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent_ != nullptr) parent_->RemoveControl(this);
  // Set before InsertControl, which may align the control at once; its SetBounds then invalidates
  // within the new parent.
  parent_ = parent;
  if (parent_ != nullptr) parent_->InsertControl(this);
}

// Invalidates twice on purpose: first the area being left, which must be repainted without the
// control, then the area it now takes.
void TControl::SetBounds(int left, int top, int width, int height) {
  Invalidate();
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  Invalidate();
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Invalidate();
}

void TControl::Invalidate() {
  // HandleAllocated is asked first because Handle() would create the window, and a parent without
  // one has nothing on the screen to repaint.
  if (parent_ != nullptr && parent_->HandleAllocated()) {
    RECT r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
}

// Climbs to the topmost parent; null when that is not a form, as for a control not yet placed in
// one.
TForm* TControl::GetParentForm() {
  TControl* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return dynamic_cast<TForm*>(c);
}

// --------------------------------------------------------------- win control

TWinControl::~TWinControl() {
  // Destroying the window also destroys the child windows. Their objects still exist here, as long
  // as they outlive this one, and clear their own handles at WM_NCDESTROY.
  DestroyHandle();
  // Children that outlive their parent (the form owns them all) forget it.
  for (TControl* c : controls_) c->parent_ = nullptr;
  controls_.clear();
}

bool TWinControl::SetProperty(const std::wstring& name,
                              const LayoutValue& value, TForm& form) {
  if (name == L"Color") {
    Color = ColorOf(name, value);
    return true;
  }
  if (name == L"TabStop") {
    TabStop = BooleanOf(name, value);
    return true;
  }
  // Accepted but not stored: FocusFirstControl goes by the order of the controls list.
  if (name == L"TabOrder") return true;
  return TControl::SetProperty(name, value, form);
}

HWND TWinControl::Handle() {
  if (handle_ == nullptr) CreateWnd();
  return handle_;
}

// Describes the window to create. Derived classes call this first and then change what differs, as
// TPanel does with the class name; TForm sets everything itself.
void TWinControl::FillCreateParams(CreateParams& p) {
  p.class_name = L"TWinControl";
  // WS_CLIPCHILDREN keeps this window's painting off its child windows, and WS_CLIPSIBLINGS keeps
  // overlapping siblings from painting over each other. A control whose Visible is false starts
  // hidden.
  p.style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (visible_ ? WS_VISIBLE : 0);
  p.ex_style = 0;
  p.x = Left;
  p.y = Top;
  p.width = Width;
  p.height = Height;
  p.parent = parent_ != nullptr ? parent_->Handle() : nullptr;
}

void TWinControl::CreateWnd() {
  CreateParams p;
  FillCreateParams(p);
  RegisterWindowClass(p.class_name, &MainWndProc);
  // The last argument hands this object to MainWndProc, which stores handle_ at WM_NCCREATE. The
  // member is therefore set before this call returns, and hwnd serves only to detect failure.
  HWND hwnd = CreateWindowExW(p.ex_style, p.class_name, p.caption.c_str(), p.style,
                              p.x, p.y, p.width, p.height, p.parent, nullptr,
                              GetModuleHandleW(nullptr), this);
  if (hwnd == nullptr) throw EOSError(GetLastError());
  // Done before the children get windows, so that an alClient child is created at its final size.
  AlignControls();
  // Children get their windows in z-order, each new one placed on top.
  for (TControl* c : controls_) {
    if (!c->IsWindowed()) continue;
    // The cast relies on IsWindowed being true only for classes derived from TWinControl.
    HWND child = static_cast<TWinControl*>(c)->Handle();
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// Leaves handle_ as it is: the messages sent during destruction still need it, and MainWndProc
// clears it at the last one, WM_NCDESTROY.
void TWinControl::DestroyHandle() {
  if (handle_ != nullptr) DestroyWindow(handle_);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  if (handle_ != nullptr)
    SetWindowPos(handle_, nullptr, left, top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetVisible(bool visible) {
  visible_ = visible;
  // SW_SHOWNA shows the window without activating it, so the focus stays where it was.
  if (handle_ != nullptr) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::SetFocus() { ::SetFocus(Handle()); }

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  // Without a window there is no client area to fill yet; CreateWnd aligns the controls then.
  if (handle_ != nullptr) AlignControls();
}

void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control),
                  controls_.end());
}

// Gives each alClient control the whole client area, so several of them would cover one another.
// Moving a windowed child sends it WM_SIZE, whose handler aligns that child's own controls, and so
// a resize travels down the tree.
void TWinControl::AlignControls() {
  if (handle_ == nullptr) return;
  RECT client;
  GetClientRect(handle_, &client);
  for (TControl* c : controls_) {
    if (c->Align == TAlign::alClient)
      c->SetBounds(client.left, client.top, client.right - client.left,
                   client.bottom - client.top);
  }
}

// Null for a window without the property, such as one made by other code.
TWinControl* TWinControl::FromHandle(HWND hwnd) {
  return static_cast<TWinControl*>(GetPropW(hwnd, kControlProperty));
}

// Draws the windowless controls in list order, so a later one covers an earlier one. They share
// the parent's client coordinates.
void TWinControl::PaintControls(HDC dc) {
  for (TControl* c : controls_) {
    if (c->IsWindowed() || !c->Visible()) continue;
    // Paint methods leave fonts, colours and modes selected in the DC; restoring it keeps these
    // from reaching the next control.
    int saved = SaveDC(dc);
    c->Paint(dc);
    RestoreDC(dc, saved);
  }
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(handle_, msg, wparam, lparam);
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    // The size may be changed from outside, by the user or the system, so the fields are read back
    // from the real window before the controls are aligned to it.
    case WM_SIZE: {
      RECT r;
      GetWindowRect(handle_, &r);
      HWND parent = GetParent(handle_);
      // GetWindowRect gives screen coordinates, but a child's bounds are relative to its parent's
      // client area. The WS_CHILD test is needed because GetParent can also return the owner of a
      // top-level window.
      if (parent != nullptr && (GetWindowLongW(handle_, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
      Left = r.left;
      Top = r.top;
      Width = r.right - r.left;
      Height = r.bottom - r.top;
      AlignControls();
      break;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(handle_, &r);
      HBRUSH brush = CreateSolidBrush(Color);
      FillRect(reinterpret_cast<HDC>(wparam), &r, brush);
      DeleteObject(brush);
      // Nonzero tells the system that the background has been erased.
      return 1;
    }
    case WM_DESTROY:
      // Runs while handle_ is still valid and the window still exists.
      DestroyWnd();
      break;
  }
  return DefaultHandler(msg, wparam, lparam);
}

// The one window procedure of all classes registered here. A top-level window gets
// WM_GETMINMAXINFO even before WM_NCCREATE; with no object attached yet, such early messages go to
// the system's default handling.
LRESULT CALLBACK TWinControl::MainWndProc(HWND hwnd, UINT msg, WPARAM wparam,
                                          LPARAM lparam) {
  TWinControl* self;
  if (msg == WM_NCCREATE) {
    self = static_cast<TWinControl*>(
        reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->handle_ = hwnd;
    SetPropW(hwnd, kControlProperty, self);
  } else {
    self = FromHandle(hwnd);
  }
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
  // Stays 0 when the handler throws. The exception must be caught here, as it may not travel
  // through the system code that called this procedure.
  LRESULT result = 0;
  try {
    result = self->WndProc(msg, wparam, lparam);
  } catch (...) {
    // An event handler failed: the user is told, the window carries on.
    Application->HandleException();
  }
  // The last message a window receives. The link is cut only after WndProc has seen it, and with
  // handle_ null a later Handle() creates a new window.
  if (msg == WM_NCDESTROY) {
    RemovePropW(hwnd, kControlProperty);
    self->handle_ = nullptr;
  }
  return result;
}

// -------------------------------------------------------------------- panel

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  Color = GetSysColor(COLOR_BTNFACE);
}

bool TPanel::SetProperty(const std::wstring& name, const LayoutValue& value,
                         TForm& form) {
  // The panel draws no bevel: its painted children cover it.
  if (name == L"BevelOuter" || name == L"BevelInner") return true;
  return TWinControl::SetProperty(name, value, form);
}

void TPanel::FillCreateParams(CreateParams& p) {
  TWinControl::FillCreateParams(p);
  p.class_name = L"TPanel";
}

LRESULT TPanel::WndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // all of it is painted below, without flicker
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle_, &ps);
      RECT r;
      GetClientRect(handle_, &r);
      // Background and controls are put together in a bitmap and copied over in one step, so no
      // half-painted state shows. The bitmap has the size of the client area, which lets the
      // controls use their usual coordinates.
      HDC mem = CreateCompatibleDC(dc);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right, r.bottom);
      HGDIOBJ old = SelectObject(mem, bitmap);
      HBRUSH brush = CreateSolidBrush(Color);
      FillRect(mem, &r, brush);
      DeleteObject(brush);
      PaintControls(mem);
      BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
      // A bitmap can't be deleted while it is selected into a DC, hence the old one goes back
      // first.
      SelectObject(mem, old);
      DeleteObject(bitmap);
      DeleteDC(mem);
      EndPaint(handle_, &ps);
      return 0;
    }
  }
  return TWinControl::WndProc(msg, wparam, lparam);
}

// -------------------------------------------------------------------- shape

bool TShape::SetProperty(const std::wstring& name, const LayoutValue& value,
                         TForm& form) {
  if (name == L"Brush.Color") {
    BrushColor = ColorOf(name, value);
  } else if (name == L"Pen.Color") {
    PenColor = ColorOf(name, value);
  } else {
    return TControl::SetProperty(name, value, form);
  }
  return true;
}

void TShape::Paint(HDC dc) {
  HBRUSH brush = CreateSolidBrush(BrushColor);
  HPEN pen = CreatePen(PS_SOLID, 1, PenColor);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
  // The right and bottom edges are exclusive: with Left 10 and Width 5 the columns 10 to 14 are
  // drawn, the outline included.
  Rectangle(dc, Left, Top, Left + Width, Top + Height);
  // Stock objects take the places of the brush and the pen, since neither should be deleted while
  // still selected.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(brush);
  DeleteObject(pen);
}

// -------------------------------------------------------------------- label

bool TTntLabel::SetProperty(const std::wstring& name, const LayoutValue& value,
                            TForm& form) {
  // For "Font.Height" the font receives "Height". If it doesn't know the name, false goes back and
  // LoadObject reports the full name.
  if (name.compare(0, 5, L"Font.") == 0) {
    if (!Font.SetProperty(name.substr(5), value)) return false;
  } else if (name == L"Caption") {
    caption_ = StringOf(name, value);
  } else if (name == L"Transparent") {
    Transparent = BooleanOf(name, value);
  } else if (name == L"ParentFont") {
    // The label's font is its own.
  } else {
    return TControl::SetProperty(name, value, form);
  }
  return true;
}

void TTntLabel::ScaleBy(int m, int d) {
  TControl::ScaleBy(m, d);
  // The scaled height goes through SetProperty so that the cached font is dropped. IntegerOf
  // accepts only kInteger, so this depends on a new LayoutValue having that kind. From 96 to 120
  // dpi, -11 becomes -14 (-13.75 rounded).
  LayoutValue height;
  height.integer = MulDiv(Font.Height, m, d);
  Font.SetProperty(L"Height", height);
}

void TTntLabel::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  Invalidate();
}

// The font and colours stay selected afterwards; PaintControls restores the DC, which also frees
// the font from it.
void TTntLabel::Paint(HDC dc) {
  SelectObject(dc, Font.Handle());
  SetTextColor(dc, Font.Color);
  if (Transparent) {
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetBkMode(dc, OPAQUE);
    // An opaque label fills the cells behind its text with the parent's colour, not with one of
    // its own.
    SetBkColor(dc, parent_ != nullptr ? parent_->Color : GetSysColor(COLOR_BTNFACE));
  }
  RECT r = BoundsRect();
  // Not clipped to the bounds: glyphs of a fallback font (the hint's Chinese
  // characters) may stand taller than the layout's font.
  DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r,
            DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
}

// -------------------------------------------------------------------- image

TTntImage::~TTntImage() {
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

bool TTntImage::SetProperty(const std::wstring& name, const LayoutValue& value,
                            TForm& form) {
  if (name == L"Picture") {
    // The picture is a bitmap resource of the executable, named in the layout.
    std::wstring resource = value.kind == LayoutValue::kString ? value.text
                            : value.kind == LayoutValue::kIdentifier
                                ? value.text
                                : (InvalidValue(name), std::wstring());
    // Loaded before the old bitmap is deleted, so a missing resource throws and leaves the present
    // picture in place.
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), resource.c_str(), IMAGE_BITMAP, 0,
                   0, LR_CREATEDIBSECTION));
    if (bitmap == nullptr) throw EOSError(GetLastError());
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    bitmap_ = bitmap;
    return true;
  }
  return TControl::SetProperty(name, value, form);
}

void TTntImage::Paint(HDC dc) {
  if (bitmap_ == nullptr) return;
  BITMAP info;
  GetObjectW(bitmap_, sizeof(info), &info);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap_);
  // The picture is never stretched: a 400 by 300 bitmap in a 200 by 200 control shows its top left
  // 200 by 200 pixels, and a smaller one leaves the rest uncovered. Scaling the form thus changes
  // the frame, not the picture.
  BitBlt(dc, Left, Top, std::min<int>(Width, info.bmWidth),
         std::min<int>(Height, info.bmHeight), mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// -------------------------------------------------------------------- timer

namespace {
// A timer made without a window calls back with nothing but its id, and this map leads from the id
// to the object.
std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> timers;
  return timers;
}
}  // namespace

TTimer::~TTimer() {
  // With enabled_ false, Update only stops the timer and removes it from the map, so no callback
  // can reach the destroyed object.
  enabled_ = false;
  Update();
}

// Only stores the values and starts nothing: the properties may come in any order, and Update
// needs all three.
bool TTimer::SetProperty(const std::wstring& name, const LayoutValue& value,
                         TForm& form) {
  if (name == L"Interval") {
    interval_ = static_cast<UINT>(IntegerOf(name, value));
  } else if (name == L"Enabled") {
    enabled_ = BooleanOf(name, value);
  } else if (name == L"OnTimer") {
    OnTimer = EventOf(name, value, form);
  } else {
    return TComponent::SetProperty(name, value, form);
  }
  return true;
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

// Brings the system timer in line with the fields. A running one is always stopped first, so
// enabling an enabled timer starts its interval afresh. It runs only when enabled, with a nonzero
// interval and a handler.
void TTimer::Update() {
  if (id_ != 0) {
    KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
  }
  if (enabled_ && interval_ > 0 && OnTimer) {
    // Without a window the system ignores the id passed in and returns a new one. The ticks arrive
    // as messages, so the thread must keep dispatching them.
    id_ = SetTimer(nullptr, 0, interval_, &TimerProc);
    if (id_ == 0) throw EOSError(GetLastError());
    Timers()[id_] = this;
  }
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  // KillTimer doesn't remove a WM_TIMER already in the queue; one that comes late finds no entry
  // and is dropped.
  if (it == Timers().end()) return;
  try {
    it->second->OnTimer(it->second);
  } catch (...) {
    Application->HandleException();
  }
}

// ------------------------------------------------------------------ actions

bool TAction::SetProperty(const std::wstring& name, const LayoutValue& value,
                          TForm& form) {
  if (name == L"Caption") {
    Caption = StringOf(name, value);
  } else if (name == L"ShortCut") {
    ShortCut = static_cast<WORD>(IntegerOf(name, value));
  } else if (name == L"OnExecute") {
    OnExecute = EventOf(name, value, form);
  } else {
    return TComponent::SetProperty(name, value, form);
  }
  return true;
}

void TActionList::ChildLoaded(TComponent* child) {
  // LoadObject calls this once the child is fully read. The list only refers to its actions, which
  // the form owns like every other component.
  if (TAction* action = dynamic_cast<TAction*>(child)) actions_.push_back(action);
}

TAction* TActionList::FindShortCut(WORD shortcut) {
  // 0 means no shortcut; without this test it would match the first action that has none.
  if (shortcut == 0) return nullptr;
  for (TAction* action : actions_)
    if (action->ShortCut == shortcut) return action;
  return nullptr;
}

// Compares addresses and never reads through action, so WndProc can ask about a pointer that
// arrived in a message.
bool TActionList::Contains(const TAction* action) const {
  for (const TAction* a : actions_)
    if (a == action) return true;
  return false;
}

// --------------------------------------------------------------------- form

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  Color = GetSysColor(COLOR_BTNFACE);
  // A form starts hidden; Show takes a false value as the sign of its first showing.
  visible_ = false;
}

// The window has to go while this is still a TForm, so that the closing messages reach TForm's
// WndProc, and before the base destructors delete the child controls.
TForm::~TForm() { DestroyHandle(); }

bool TForm::SetProperty(const std::wstring& name, const LayoutValue& value,
                        TForm& form) {
  if (name == L"Caption") {
    caption_ = StringOf(name, value);
  } else if (name == L"WindowState") {
    if (value.kind != LayoutValue::kIdentifier) InvalidValue(name);
    if (value.text == L"wsMaximized") window_state_ = TWindowState::wsMaximized;
    else if (value.text == L"wsNormal") window_state_ = TWindowState::wsNormal;
    else if (value.text == L"wsMinimized") window_state_ = TWindowState::wsMinimized;
    else InvalidValue(name);
  } else if (name == L"BorderStyle") {
    if (value.kind == LayoutValue::kIdentifier && value.text == L"bsSizeable")
      border_style_ = TFormBorderStyle::bsSizeable;
    else if (value.kind == LayoutValue::kIdentifier && value.text == L"bsNone")
      border_style_ = TFormBorderStyle::bsNone;
    else
      InvalidValue(name);
  } else if (name == L"PixelsPerInch") {
    // The density the layout was drawn for; LoadLayoutText scales from it to the density of the
    // screen.
    pixels_per_inch_ = IntegerOf(name, value);
  } else if (name.compare(0, 5, L"Font.") == 0) {
    return Font.SetProperty(name.substr(5), value);
  } else if (name == L"OnCreate") {
    OnCreate = EventOf(name, value, form);
  } else if (name == L"OnShow") {
    OnShow = EventOf(name, value, form);
  } else if (name == L"ActiveControl" || name == L"KeyPreview" ||
             name == L"OldCreateOrder" || name == L"TextHeight") {
    // Accepted for the layout's sake; this library gives them no meaning.
  } else {
    return TWinControl::SetProperty(name, value, form);
  }
  return true;
}

// Scales the form's own bounds and font only; LoadLayoutText goes through the components
// separately.
void TForm::ScaleBy(int m, int d) {
  TWinControl::ScaleBy(m, d);
  LayoutValue height;
  height.integer = MulDiv(Font.Height, m, d);
  Font.SetProperty(L"Height", height);
}

// The base form knows no handlers, so a form whose layout names events must override this, or
// EventOf throws.
TNotifyEvent TForm::MethodAddress(const std::wstring&) { return nullptr; }

void TForm::LoadLayout(const wchar_t* resource_name) {
  LoadLayoutText(LoadRawResource(resource_name));
}

// Fills one component from its parsed object and then creates and fills the children, depth first.
// An exception leaves the components made so far owned by the form, which deletes them in its
// destructor.
void TForm::LoadObject(const LayoutObject& object, TComponent* component,
                       TWinControl* parent) {
  component->Name = object.name;
  if (parent != nullptr) {
    // Components that aren't controls, such as timers and action lists, have an owner but no
    // parent.
    if (TControl* control = dynamic_cast<TControl*>(component))
      control->SetParent(parent);
  }
  for (const auto& [name, value] : object.properties) {
    if (!component->SetProperty(name, value, *this))
      throw Exception(L"Error reading " + object.name + L"." + name +
                      L": Property " + name + L" does not exist");
  }
  // Null for a component that is not a windowed control; the actions inside an action list thus
  // get no parent.
  TWinControl* as_parent = dynamic_cast<TWinControl*>(component);
  for (const LayoutObject& child : object.children) {
    // The form owns every component, however deeply nested, so the loops over Components() reach
    // them all; only the parent follows the nesting.
    TComponent* c = CreateComponentOfClass(child.class_name, this);
    LoadObject(child, c, as_parent);
    component->ChildLoaded(c);
  }
}

void TForm::LoadLayoutText(const std::string& text) {
  LayoutObject root = ParseLayout(text);
  // The root object describes this form itself, so its properties are applied here and its class
  // name is not looked up.
  LoadObject(root, this, nullptr);
  BindComponents();
  int ppi = ScreenPixelsPerInch();
  // A layout drawn at 96 dpi on a 144 dpi screen grows by half: a width of 400 becomes 600.
  if (ppi != pixels_per_inch_) {
    ScaleBy(ppi, pixels_per_inch_);
    for (TComponent* c : Components()) c->ScaleBy(ppi, pixels_per_inch_);
  }
  // Called after scaling and with all components present, so Loaded may rely on final bounds and
  // on its siblings.
  for (TComponent* c : Components()) c->Loaded();
  if (OnCreate) {
    try {
      OnCreate(this);
    } catch (...) {
      Application->HandleException();
    }
  }
}

void TForm::MissingComponent(const wchar_t* name) {
  throw Exception(L"The layout of " + Name + L" lacks the component " + name);
}

// Neither style contains WS_VISIBLE, so a form's window is created hidden and Show brings it up.
DWORD TForm::StyleFor(TFormBorderStyle style) const {
  if (style == TFormBorderStyle::bsNone) return WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

void TForm::FillCreateParams(CreateParams& p) {
  p.class_name = L"TForm";
  p.style = StyleFor(border_style_);
  // Owned by the application window, yet with a taskbar button of its own.
  p.ex_style = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
  p.caption = caption_;
  p.x = Left;
  p.y = Top;
  p.width = Width;
  p.height = Height;
  p.parent = Application != nullptr ? Application->Handle() : nullptr;
}

void TForm::CreateWnd() {
  // Saved before the window exists, because WM_SIZE later overwrites the bounds, for instance with
  // the maximized ones. Show uses the saved copy as the restored position.
  normal_bounds_ = BoundsRect();
  TWinControl::CreateWnd();
  // Windows gives every new overlapped window a caption; a borderless layout
  // takes it off again.
  if (border_style_ == TFormBorderStyle::bsNone) {
    SetWindowLongW(handle_, GWL_STYLE, StyleFor(border_style_));
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                     SWP_NOACTIVATE);
  }
}

void TForm::Show() {
  HandleNeeded();
  if (!shown_) {
    // Set before the handler runs, so that neither a nested Show nor a failing handler makes
    // OnShow run again.
    shown_ = true;
    if (OnShow) {
      try {
        OnShow(this);
      } catch (...) {
        Application->HandleException();
      }
    }
  }
  bool first_show = !visible_;
  visible_ = true;
  // Read after OnShow, while the window is still hidden, so a state set by that handler decides
  // how the window first appears.
  int show = window_state_ == TWindowState::wsMaximized   ? SW_SHOWMAXIMIZED
             : window_state_ == TWindowState::wsMinimized ? SW_SHOWMINIMIZED
                                                          : SW_SHOWNORMAL;
  if (first_show) {
    // The layout's bounds are where the window goes when it is restored,
    // also when it first appears maximized.
    WINDOWPLACEMENT placement;
    placement.length = sizeof(placement);
    GetWindowPlacement(handle_, &placement);
    placement.rcNormalPosition = normal_bounds_;
    placement.showCmd = show;
    SetWindowPlacement(handle_, &placement);
  } else {
    ShowWindow(handle_, show);
  }
  UpdateWindow(handle_);
}

// Closing the main form ends the program, while another form is only hidden. As visible_ stays
// true, a later Show keeps the window's current bounds instead of going back to the layout's.
void TForm::Close() {
  if (Application->MainForm() == this)
    Application->Terminate();
  else if (handle_ != nullptr)
    ShowWindow(handle_, SW_HIDE);
}

void TForm::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (handle_ != nullptr) SetWindowTextW(handle_, caption_.c_str());
}

TWindowState TForm::WindowState() const {
  // The recorded state counts only until the window is on the screen; from then on the user can
  // change it, so the window is asked.
  if (handle_ == nullptr || !IsWindowVisible(handle_)) return window_state_;
  if (IsZoomed(handle_)) return TWindowState::wsMaximized;
  if (IsIconic(handle_)) return TWindowState::wsMinimized;
  return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  if (WindowState() == state) return;
  window_state_ = state;
  // A hidden window only has the state recorded, because ShowWindow would make it appear; Show
  // applies it.
  if (handle_ == nullptr || !IsWindowVisible(handle_)) return;
  ShowWindow(handle_, state == TWindowState::wsMaximized   ? SW_MAXIMIZE
                      : state == TWindowState::wsMinimized ? SW_MINIMIZE
                                                           : SW_RESTORE);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (border_style_ == style) return;
  border_style_ = style;
  if (handle_ == nullptr) return;
  // The style changes in place: the window and the children inside it,
  // the engine's browser among them, are kept, and the page with them.
  const DWORD frame = WS_OVERLAPPEDWINDOW | WS_POPUP;
  DWORD current = static_cast<DWORD>(GetWindowLongW(handle_, GWL_STYLE));
  // Replaces only the frame bits. Others, such as WS_VISIBLE and WS_MAXIMIZE, survive, so a
  // maximized window still counts as maximized in the test below.
  SetWindowLongW(handle_, GWL_STYLE, (current & ~frame) | StyleFor(style));
  // The system caches the frame, and SWP_FRAMECHANGED makes it work it out anew after the style
  // change.
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                   SWP_NOACTIVATE);
  // A window that is maximized already is not placed anew by the system.
  if (IsZoomed(handle_)) PlaceMaximized();
}

void TForm::PlaceMaximized() {
  MONITORINFO mi;
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &mi);
  RECT r;
  if (border_style_ == TFormBorderStyle::bsNone) {
    r = mi.rcMonitor;
  } else {
    // As the system places a maximized window: the work area, with the
    // sizing frame pushed just beyond its edges.
    DWORD style = static_cast<DWORD>(GetWindowLongW(handle_, GWL_STYLE));
    DWORD ex_style = static_cast<DWORD>(GetWindowLongW(handle_, GWL_EXSTYLE));
    // AdjustWindowRectEx adds the title bar's height when both bits of WS_CAPTION are set.
    // Clearing one of them leaves only the thickness of the frame in the result.
    if ((style & WS_CAPTION) == WS_CAPTION) style &= ~WS_BORDER;
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    r = mi.rcWork;
    // The frame's left and top are negative. With -8 for both and a work area from 0,0 to
    // 1920,1040, the window spans -8,-8 to 1928,1048.
    r.left += frame.left;
    r.top += frame.top;
    r.right -= frame.left;
    r.bottom -= frame.top;
  }
  SetWindowPos(handle_, nullptr, r.left, r.top, r.right - r.left,
               r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::FocusFirstControl() {
  HWND focus = GetFocus();
  // A focus already inside the form is left alone; a focus on the form itself is passed on to a
  // control.
  if (focus != nullptr && focus != handle_ && IsChild(handle_, focus)) return;
  for (TControl* c : Controls()) {
    auto* control = dynamic_cast<TWinControl*>(c);
    if (control != nullptr && control->TabStop && control->Visible()) {
      control->SetFocus();
      return;
    }
  }
}

TAction* TForm::FindShortCut(WORD shortcut) {
  for (TComponent* c : Components()) {
    if (TActionList* list = dynamic_cast<TActionList*>(c))
      if (TAction* action = list->FindShortCut(shortcut)) return action;
  }
  return nullptr;
}

namespace {
// Carries an action to run to its form's window procedure.
const UINT CM_EXECUTEACTION = WM_APP + 0x3F00;
}  // namespace

// Posted rather than run, so the action starts only after the current message is finished. WndProc
// checks the pointer when it arrives.
void TForm::ExecuteLater(TAction* action) {
  PostMessageW(Handle(), CM_EXECUTEACTION, 0, reinterpret_cast<LPARAM>(action));
}

LRESULT TForm::WndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case CM_EXECUTEACTION: {
      // Only actions of this form's own lists are run.
      TAction* action = reinterpret_cast<TAction*>(lparam);
      for (TComponent* c : Components()) {
        TActionList* list = dynamic_cast<TActionList*>(c);
        if (list != nullptr && list->Contains(action)) {
          action->Execute();
          // The loop ends right after the action, which may have changed the component list being
          // walked.
          break;
        }
      }
      return 0;
    }
    case WM_CLOSE:
      Close();
      // The default handling would destroy the window; Close decides instead whether to hide it or
      // end the program.
      return 0;
    case WM_ACTIVATE:
      // The reader can use the keys in the page at once, and gets the
      // focus back there after switching away and back.
      if (LOWORD(wparam) != WA_INACTIVE) {
        // Goes first, because the default handling puts the focus on the form itself and would
        // otherwise take it from the control chosen next.
        DefaultHandler(msg, wparam, lparam);
        FocusFirstControl();
        return 0;
      }
      break;
    case WM_GETMINMAXINFO:
      // Maximized without a border, the form covers its whole monitor,
      // the taskbar included.
      if (border_style_ == TFormBorderStyle::bsNone) {
        MONITORINFO mi;
        mi.cbSize = sizeof(mi);
        GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &mi);
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lparam);
        mmi->ptMaxPosition = {mi.rcMonitor.left, mi.rcMonitor.top};
        mmi->ptMaxSize = {mi.rcMonitor.right - mi.rcMonitor.left,
                          mi.rcMonitor.bottom - mi.rcMonitor.top};
        // The tracking limit also caps a maximized window, so it is raised to the monitor's size
        // when smaller and otherwise kept.
        mmi->ptMaxTrackSize.x = std::max(mmi->ptMaxTrackSize.x, mmi->ptMaxSize.x);
        mmi->ptMaxTrackSize.y = std::max(mmi->ptMaxTrackSize.y, mmi->ptMaxSize.y);
        return 0;
      }
      break;
  }
  return TWinControl::WndProc(msg, wparam, lparam);
}

std::string LoadRawResource(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (info == nullptr) throw EOSError(GetLastError());
  HGLOBAL data = LoadResource(module, info);
  const char* bytes = static_cast<const char*>(LockResource(data));
  if (bytes == nullptr) throw EOSError(GetLastError());
  // The resource has no terminating zero, so its length comes from SizeofResource. The bytes are
  // copied, as the memory belongs to the module.
  return std::string(bytes, SizeofResource(module, info));
}
