// Drags a file as the desktop does: an OLE drag of the shell's own data
// object for the file, started when the left button goes down in this
// program's small topmost window (class DragSourceWindow) and dropped where
// the button comes up. A second window (class DropTargetWindow) takes drops
// itself, so a test can tell that a drag works at all.
//
//   dragsource.exe <file> <log>
//
// Appends to <log> (UTF-8), one line each: "ready", "drag result=0x...
// effect=N feedback=E,E,..." (the effects the targets offered on the way, in
// the order they changed), "dropped files=N" when the second window got a
// drop.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring g_log;
std::wstring g_file;

void LogLine(const std::string& line) {
  HANDLE h = CreateFileW(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

class DropSource : public IDropSource {
 public:
  std::string feedback;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDropSource) {
      *out = static_cast<IDropSource*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    const std::string e = std::to_string(effect & 0xFF);
    if (feedback.empty() || feedback.substr(feedback.rfind(',') + 1) != e)
      feedback += (feedback.empty() ? "" : ",") + e;
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

// Takes whatever is dropped and counts its files.
class DropTarget : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    UINT files = 0;
    if (SUCCEEDED(data->GetData(&format, &medium))) {
      files = DragQueryFileW(static_cast<HDROP>(medium.hGlobal), 0xFFFFFFFF, nullptr, 0);
      ReleaseStgMedium(&medium);
    }
    LogLine("dropped files=" + std::to_string(files));
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
};

// The shell's data object for the file, as the desktop hands it out.
IDataObject* FileDataObject(const std::wstring& path) {
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr))) return nullptr;
  IShellFolder* parent = nullptr;
  PCUITEMID_CHILD child = nullptr;
  IDataObject* data = nullptr;
  if (SUCCEEDED(SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&parent),
                               &child))) {
    parent->GetUIObjectOf(nullptr, 1, &child, IID_IDataObject, nullptr,
                          reinterpret_cast<void**>(&data));
    parent->Release();
  }
  CoTaskMemFree(pidl);
  return data;
}

LRESULT CALLBACK SourceProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      IDataObject* data = FileDataObject(g_file);
      if (data == nullptr) {
        LogLine("drag result=no-data effect=0 feedback=");
        return 0;
      }
      DropSource source;
      DWORD effect = 0;
      const HRESULT hr = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_LINK |
                                                       DROPEFFECT_MOVE, &effect);
      data->Release();
      char head[64];
      wsprintfA(head, "drag result=0x%08lX effect=%lu", static_cast<unsigned long>(hr),
                static_cast<unsigned long>(effect));
      LogLine(std::string(head) + " feedback=" + source.feedback);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND MakeWindow(const wchar_t* name, WNDPROC proc, int x, COLORREF colour) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = CreateSolidBrush(colour);
  wc.lpszClassName = name;
  RegisterClassW(&wc);
  return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, name, name, WS_POPUP | WS_VISIBLE, x,
                         0, 100, 100, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) return 2;
  g_file = argv[1];
  g_log = argv[2];
  if (FAILED(OleInitialize(nullptr))) return 3;
  MakeWindow(L"DragSourceWindow", &SourceProc, 0, RGB(0xC0, 0x20, 0x20));
  HWND target = MakeWindow(L"DropTargetWindow", &DefWindowProcW, 100, RGB(0x20, 0xC0, 0x20));
  DropTarget drop_target;
  RegisterDragDrop(target, &drop_target);
  LogLine("ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  RevokeDragDrop(target);
  OleUninitialize();
  return 0;
}
