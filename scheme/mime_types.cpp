#include "scheme/mime_types.h"

#include <algorithm>
#include <unordered_map>

#include "base/ansi_text.h"
#include "base/ascii.h"
#include "base/errors.h"
#include "base/handles.h"

namespace {

// The types of the files a web book is made of. Many systems have no
// "Content Type" for some of them (a bare Wine prefix has none for .html,
// .txt or .css; many Windows installations none for .webm, .ogg, .opus,
// .vtt or .woff2), and served as application/octet-stream such a file is
// downloaded where it should show.
const struct {
  const char* extension;
  const char* mime_type;
} kCommonWebTypes[] = {
    {".html", "text/html"},         {".htm", "text/html"},
    {".css", "text/css"},           {".js", "text/javascript"},
    {".mjs", "text/javascript"},    {".json", "application/json"},
    {".svg", "image/svg+xml"},      {".txt", "text/plain"},
    {".xml", "text/xml"},           {".png", "image/png"},
    {".jpg", "image/jpeg"},         {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},          {".webp", "image/webp"},
    {".bmp", "image/bmp"},          {".ico", "image/x-icon"},
    {".woff", "font/woff"},         {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},           {".otf", "font/otf"},
    {".mp3", "audio/mpeg"},         {".ogg", "audio/ogg"},
    {".oga", "audio/ogg"},          {".ogv", "video/ogg"},
    {".opus", "audio/ogg"},         {".wav", "audio/wav"},
    {".webm", "video/webm"},        {".mp4", "video/mp4"},
    {".m4a", "audio/mp4"},          {".m4v", "video/mp4"},
    {".pdf", "application/pdf"},    {".vtt", "text/vtt"},
};

}  // namespace

std::string CommonWebType(const std::string& extension) {
  const std::string lower = AsciiLower(extension);
  for (const auto& t : kCommonWebTypes)
    if (lower == t.extension) return t.mime_type;
  return std::string();
}

namespace {

// "Content Type" of key up to its first zero; empty when absent or empty.
std::string ReadContentType(HKEY key) {
  static const char kName[] = "Content Type";
  DWORD type = 0;
  DWORD size = 0;
  LONG r = RegQueryValueExA(key, kName, nullptr, &type, nullptr, &size);
  // The value may grow between the calls; a few tries are plenty.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (r == ERROR_FILE_NOT_FOUND) return std::string();
    if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) throw EOSError(static_cast<DWORD>(r));
    // REG_EXPAND_SZ is taken as it stands, not expanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
      throw Exception(L"Invalid data type for 'Content Type'");
    std::string data(static_cast<size_t>(size) + 1, '\0');
    DWORD got = static_cast<DWORD>(data.size());
    r = RegQueryValueExA(key, kName, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &got);
    if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      data.resize(std::min(static_cast<size_t>(got), data.size()));
      return data.substr(0, data.find('\0'));
    }
    size = got;
  }
  throw EOSError(static_cast<DWORD>(r == ERROR_SUCCESS ? ERROR_MORE_DATA : r));
}

// The answer of the registry for one extension, else of the viewer's own
// table; found tells whether its key opened, missing whether there is none.
std::string ReadMimeType(const std::string& extension, bool& found, bool& missing) {
  std::string mime_type;
  // Read access is all a lookup needs; asking for more would fail on keys
  // that only grant reading and lose their type. The empty extension
  // opens HKEY_CLASSES_ROOT itself.
  RegKey key;
  const LONG opened =
      RegOpenKeyExA(HKEY_CLASSES_ROOT, extension.c_str(), 0, KEY_QUERY_VALUE, key.receive());
  found = opened == ERROR_SUCCESS;
  missing = opened == ERROR_FILE_NOT_FOUND;
  if (found) mime_type = ReadContentType(key.get());
  if (mime_type.empty()) mime_type = CommonWebType(extension);
  if (mime_type.empty()) mime_type = "application/octet-stream";
  return mime_type;
}

// Holds an SRW lock for a scope. Unlike a mutex of the C++ library, the
// lock makes no handle of its own when threads first contend for it.
class LockHold {
 public:
  LockHold(SRWLOCK& lock, bool shared) : lock_(lock), shared_(shared) {
    if (shared_) AcquireSRWLockShared(&lock_); else AcquireSRWLockExclusive(&lock_);
  }
  ~LockHold() {
    if (shared_) ReleaseSRWLockShared(&lock_); else ReleaseSRWLockExclusive(&lock_);
  }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;

 private:
  SRWLOCK& lock_;
  const bool shared_;
};

// The remembered answers. Opening the key costs a round trip to the system
// for every request; the classes seldom change, and when they do the
// system says so: both roots of HKEY_CLASSES_ROOT are watched, each whole
// subtree, names and values, by a thread that lives as long as the answers.
// Extensions whose key opened are remembered, which cannot grow past the
// classes the system has; of those without a key, which a page may make up
// without end, no more than kMissesKept, so that a book whose files have
// no class (.bin, .json on many systems) pays no round trip per file
// either. A key made later is a change like any other.
class MimeTypes {
 public:
  static MimeTypes& Instance() {
    // Never destroyed: the watching thread may wait on it until the end.
    static MimeTypes* types = new MimeTypes();
    return *types;
  }

  bool Watched() {
    LockHold hold(lock_, true);
    return watching_;
  }

  std::string Lookup(const std::string& extension) {
    const std::string key = AsciiLower(extension);
    unsigned generation;
    {
      LockHold hold(lock_, true);
      if (watching_) {
        auto it = known_.find(key);
        if (it != known_.end()) return it->second;
      }
      generation = generation_;
    }
    bool found = false;
    bool missing = false;
    const std::string mime_type = ReadMimeType(extension, found, missing);
    LockHold hold(lock_, false);
    // An answer read before a change came in is not kept.
    if (!watching_ || generation != generation_) return mime_type;
    if (found) {
      known_[key] = mime_type;
    } else if (missing && misses_ < kMissesKept && known_.emplace(key, mime_type).second) {
      ++misses_;
    }
    return mime_type;
  }

 private:
  // Every notification is armed by the watching thread, which lives as
  // long as the answers: one armed by a thread that ends would fire then.
  // The events and keys it waits on are made here, so that what the watch
  // holds is open once the first lookup returns. The thread only waits and
  // opens keys: a small stack is plenty, and spares the megabyte a default
  // stack reserves.
  MimeTypes() {
    for (int i = 0; i < 2; ++i) {
      events_[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (events_[i] == nullptr || !Open(i)) return;  // not watched: nothing is remembered
    }
    const HANDLE thread =
        CreateThread(nullptr, 64 * 1024, WatchThread, this, STACK_SIZE_PARAM_IS_A_RESERVATION,
                     nullptr);
    if (thread != nullptr) CloseHandle(thread);
  }

  static DWORD WINAPI WatchThread(void* self) {
    static_cast<MimeTypes*>(self)->Watch();
    return 0;
  }

  // Opens the key to watch for root i: its classes, or, while they are
  // missing (a new profile may lack the user's), the nearest key above
  // them, whose change may be their making. A key already held as deep is
  // kept.
  bool Open(int i) {
    static const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    static const char* const kPaths[] = {"Software\\Classes", "Software", ""};
    for (int depth = 0; depth < 3; ++depth) {
      if (depth >= depth_[i] && keys_[i].get() != nullptr) break;
      RegKey key;
      if (RegOpenKeyExA(kRoots[i], kPaths[depth], 0, KEY_NOTIFY, key.receive()) == ERROR_SUCCESS) {
        keys_[i] = std::move(key);
        depth_[i] = depth;
        break;
      }
    }
    return keys_[i].get() != nullptr;
  }

  bool Arm(int i) {
    return RegNotifyChangeKeyValue(keys_[i].get(), TRUE,
                                   REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, events_[i],
                                   TRUE) == ERROR_SUCCESS;
  }

  void Watch() {
    for (int i = 0; i < 2; ++i)
      if (!Arm(i)) return;
    {
      LockHold hold(lock_, false);
      watching_ = true;
    }
    for (;;) {
      const DWORD r = WaitForMultipleObjects(2, events_, FALSE, INFINITE);
      if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1) break;
      // Armed again first: a change that comes while the answers are
      // dropped is then not missed.
      const int i = static_cast<int>(r - WAIT_OBJECT_0);
      const bool armed = Open(i) && Arm(i);
      LockHold hold(lock_, false);
      known_.clear();
      misses_ = 0;
      ++generation_;
      if (!armed) break;
    }
    LockHold hold(lock_, false);
    known_.clear();
    watching_ = false;
  }

  SRWLOCK lock_ = SRWLOCK_INIT;
  static const size_t kMissesKept = 256;
  std::unordered_map<std::string, std::string> known_;
  size_t misses_ = 0;  // how many of known_ have no key
  unsigned generation_ = 0;
  bool watching_ = false;
  HANDLE events_[2] = {nullptr, nullptr};
  RegKey keys_[2];
  int depth_[2] = {0, 0};  // 0: the classes themselves; 1, 2: keys above them
};

}  // namespace

std::string LookUpMimeType(const std::string& path, UINT code_page) {
  return MimeTypes::Instance().Lookup(FileExtension(path, code_page));
}

bool MimeTypesAreWatched() { return MimeTypes::Instance().Watched(); }
