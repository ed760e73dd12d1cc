// The log writer. Format: see the top of testcef.cpp.
#include <cstdio>
#include <cwchar>

#include "tests/testengine/testcef.h"

namespace {

HANDLE g_log = INVALID_HANDLE_VALUE;
volatile DWORD g_gui_thread = 0;
DWORD g_tls = TLS_OUT_OF_INDEXES;

const char* ThreadKind() {
  if (GetCurrentThreadId() == g_gui_thread) return "gui";
  if (g_tls != TLS_OUT_OF_INDEXES && TlsGetValue(g_tls) != nullptr)
    return "engine";
  return "other";
}

HANDLE g_log_mutex = nullptr;

// One WriteFile per line on a handle opened for appending only, and under a
// mutex named after the file: Wine finds the end of the file and writes
// there in two steps, so without the mutex two writers, threads or
// processes, land on the same offset and splice their lines. The wait is
// bounded, and an abandoned mutex (a thread killed at process exit while it
// wrote) is simply taken over.
void WriteLine(const char* data, size_t length) {
  if (g_log == INVALID_HANDLE_VALUE) return;
  bool owned = false;
  if (g_log_mutex != nullptr) {
    DWORD r = WaitForSingleObject(g_log_mutex, 2000);
    owned = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  DWORD written = 0;
  WriteFile(g_log, data, static_cast<DWORD>(length), &written, nullptr);
  if (owned) ReleaseMutex(g_log_mutex);
}

// The mutex's name: the same for every process that writes to the file.
std::wstring MutexName(const std::wstring& path) {
  wchar_t full[4096];
  DWORD n = GetFullPathNameW(path.c_str(), 4096, full, nullptr);
  std::wstring key = n > 0 && n < 4096 ? std::wstring(full, n) : path;
  CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
  unsigned hash = 2166136261u;  // FNV-1a
  for (wchar_t c : key) {
    hash ^= static_cast<unsigned short>(c);
    hash *= 16777619u;
  }
  wchar_t name[64];
  swprintf(name, 64, L"Local\\testcef-log-%08x", hash);
  return name;
}

void AppendHexEscape(std::string& out, const char* format, unsigned value) {
  char buf[16];
  snprintf(buf, sizeof(buf), format, value);
  out += buf;
}

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Quote, backslash and control characters escaped; other text as UTF-8; a
// surrogate without its partner as \uXXXX, since UTF-8 cannot carry it.
void AppendEscaped(std::string& out, const wchar_t* s, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned c = static_cast<unsigned short>(s[i]);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      AppendHexEscape(out, "\\x%02x", c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length &&
               static_cast<unsigned short>(s[i + 1]) >= 0xDC00 &&
               static_cast<unsigned short>(s[i + 1]) <= 0xDFFF) {
      unsigned low = static_cast<unsigned short>(s[++i]);
      AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendHexEscape(out, "\\u%04x", c);
    } else {
      AppendUtf8(out, c);
    }
  }
}

}  // namespace

void LogOpen() {
  if (g_tls == TLS_OUT_OF_INDEXES) g_tls = TlsAlloc();
  if (g_log != INVALID_HANDLE_VALUE) return;
  std::wstring path = EnvString(L"TESTCEF_LOG");
  if (path.empty()) return;
  g_log_mutex = CreateMutexW(nullptr, FALSE, MutexName(path).c_str());
  g_log = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void SetGuiThread(DWORD thread_id) { g_gui_thread = thread_id; }
bool OnGuiThread() { return GetCurrentThreadId() == g_gui_thread; }

void MarkEngineThread() {
  if (g_tls != TLS_OUT_OF_INDEXES) TlsSetValue(g_tls, reinterpret_cast<void*>(1));
}

void LogRawLine(const char* event_and_keys) {
  char buf[512];
  int n = snprintf(buf, sizeof(buf), "%lu %s %s\n", GetCurrentProcessId(),
                   ThreadKind(), event_and_keys);
  if (n > 0) WriteLine(buf, n < static_cast<int>(sizeof(buf)) ? n : sizeof(buf) - 1);
}

LogLine::LogLine(const char* event) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%lu %s ", GetCurrentProcessId(), ThreadKind());
  line_ = buf;
  line_ += event;
}

LogLine::~LogLine() {
  line_ += '\n';
  WriteLine(line_.data(), line_.size());
}

void LogLine::Key(const char* key) {
  line_ += ' ';
  line_ += key;
  line_ += '=';
}

LogLine& LogLine::Int(const char* key, long long value) {
  Key(key);
  line_ += std::to_string(value);
  return *this;
}

LogLine& LogLine::Hex(const char* key, unsigned long long value) {
  char buf[32];
  snprintf(buf, sizeof(buf), "0x%llX", value);
  Key(key);
  line_ += buf;
  return *this;
}

LogLine& LogLine::Ptr(const char* key, const void* value) {
  return Hex(key, reinterpret_cast<uintptr_t>(value));
}

LogLine& LogLine::Word(const char* key, const char* word) {
  Key(key);
  line_ += word;
  return *this;
}

LogLine& LogLine::Str(const char* key, const wchar_t* s, size_t length) {
  Key(key);
  line_ += '"';
  if (s != nullptr) AppendEscaped(line_, s, length);
  line_ += '"';
  return *this;
}

LogLine& LogLine::Str(const char* key, const std::wstring& s) {
  return Str(key, s.data(), s.size());
}

LogLine& LogLine::Str(const char* key, const cef_string_t* s) {
  return Str(key, ToWide(s));
}

LogLine& LogLine::Utf8(const char* key, const std::string& s) {
  return Str(key, Utf8ToWide(s));
}
