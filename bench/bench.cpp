// The viewer's code against its limits, each beside a peer that does the
// least the same work can take, timed in turns in one process. Run under
// Wine by bench/run.py, which makes the data and reads the lines this
// prints: one JSON object per measurement.
//
//   bench.exe throughput <file> <piece> <reps>     handler reads vs ReadFile
//   bench.exe memory <file> <piece> [bare]         the handler (or ReadFile)
//                                                  reads a large file
//   bench.exe listing <folder> <reps> [inner]      folder page vs enumeration
//   bench.exe peak <folder> page|enumeration       peak working set of one
//   bench.exe concurrent <folder> <threads> <reps> [bare]
//                                                  pages (or enumerations) at
//                                                  once vs one alone
//   bench.exe small <folder> <reps>                its files vs open/read
//   bench.exe page <folder> <out>                  writes the folder page
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/ansi_text.h"
#include "engine/cef_capi.h"
#include "engine/loader.h"
#include "scheme/dir_listing.h"
#include "scheme/local_scheme.h"
#include "scheme/mime_types.h"
#include "tests/enginefake/answers.h"
#include "tests/enginefake/records.h"
#include "tests/enginefake/strings.h"

namespace {

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

// ---- The engine: the records, strings and maps of the shared fake --------
// Every slot the fake does not fill is a trap that names itself and ends
// the run: a call the handler starts making shows at once.

// One record of the fake, answering from its facts; each call hands it over
// with a reference, as the engine does.
template <typename Struct, typename Facts>
struct BenchRecord {
  enginefake::RecordHead<Struct> head;
  Facts facts;
  BenchRecord() {
    head.Init("bench record", 0, 0, &facts);
    enginefake::Answer(&head.record);
  }
  Struct* Pass() {
    enginefake::InfoAddRef(&head.info);
    return &head.record;
  }
};

using BenchRequest = BenchRecord<cef_request_t, enginefake::RequestFacts>;
using BenchResponse = BenchRecord<cef_response_t, enginefake::ResponseFacts>;
using BenchCallback = BenchRecord<cef_callback_t, enginefake::CallbackFacts>;

// The publication's main frame, which the requests come from: a frame of
// no one's would get the not-found answer.
struct BenchFrame : BenchRecord<cef_frame_t, enginefake::FrameFacts> {
  BenchFrame() {
    facts.id = 1;
    facts.main = true;
    facts.url = [] { return std::wstring(L"file:///C:/pub/flipbook.html"); };
  }
};

cef_scheme_handler_factory_t* g_factory = nullptr;

int Register(const cef_string_t*, const cef_string_t*, cef_scheme_handler_factory_t* factory) {
  g_factory = factory;
  return 1;
}

void InstallEngine() {
  enginefake::StringsInit();
  Cef().string_userfree_free = &enginefake::UserFreeUtf16Free;
  Cef().string_clear = &enginefake::StringClear;
  Cef().multimap_alloc = &enginefake::MultimapAlloc;
  Cef().multimap_size = &enginefake::MultimapSize;
  Cef().multimap_key = &enginefake::MultimapKey;
  Cef().multimap_value = &enginefake::MultimapValue;
  Cef().multimap_append = &enginefake::MultimapAppendOne;
  Cef().multimap_free = &enginefake::MultimapFree;
  Cef().register_scheme_handler_factory = &Register;
  RegisterLocalSchemeHandlerFactory();
}

// A local URL for a Windows path.
std::wstring LocalUrl(const std::string& path) {
  std::wstring wide = AnsiToWide(path);
  std::wstring url = L"local://";
  url += wide.substr(0, 1);
  for (size_t i = 2; i < wide.size(); ++i) url += wide[i] == L'\\' ? L'/' : wide[i];
  return url;
}

BenchFrame& Frame() {
  static BenchFrame frame;
  return frame;
}

// One request through the handler, as the engine makes it; the bytes read,
// at most `most`.
int64_t Serve(const std::wstring& url, int piece, std::vector<char>& buffer,
              int64_t most = INT64_MAX) {
  BenchRequest request;
  request.facts.url = url;
  BenchCallback callback;
  BenchResponse response;
  cef_resource_handler_t* h =
      g_factory->create(g_factory, nullptr, Frame().Pass(), nullptr, request.Pass());
  h->process_request(h, request.Pass(), callback.Pass());
  int64 length = 0;
  cef_string_t redirect = {nullptr, 0, nullptr};
  h->get_response_headers(h, response.Pass(), &length, &redirect);
  // A refused or failed request would time the not-found page instead.
  if (response.facts.status >= 400) {
    std::fprintf(stderr, "a request was answered %d\n", response.facts.status);
    std::exit(3);
  }
  int64_t total = 0;
  buffer.resize(static_cast<size_t>(piece));
  while (total < length && total < most) {
    int n = 0;
    if (!h->read_response(h, buffer.data(), piece, &n, callback.Pass())) break;
    total += n;
  }
  h->base.release(&h->base);
  return total;
}

int64_t BareRead(const std::string& path, int piece, std::vector<char>& buffer,
                 int64_t most = INT64_MAX) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size;
  GetFileSizeEx(f, &size);
  buffer.resize(static_cast<size_t>(piece));
  int64_t total = 0;
  DWORD n = 0;
  while (total < size.QuadPart && total < most && ReadFile(f, buffer.data(), static_cast<DWORD>(piece), &n, nullptr) &&
         n > 0)
    total += n;
  CloseHandle(f);
  return total;
}

int64_t Enumerate(const std::string& folder) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int64_t count = 0;
  do {
    ++count;
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return count;
}

size_t PageSize(const std::string& folder) {
  std::string path = folder;
  return WriteDirectoryListing(path).size();
}

void Pair(const char* what, double ours, double peer, const char* extra = "") {
  std::printf("{\"what\":\"%s\",\"ours\":%.9f,\"peer\":%.9f%s}\n", what, ours, peer, extra);
  std::fflush(stdout);
}

// Ours and the peer in turns, the order swapped every round.
template <typename Ours, typename Peer>
void Turns(const char* what, int reps, Ours ours, Peer peer, const char* extra = "") {
  for (int r = 0; r < reps; ++r) {
    double a = 0, b = 0;
    for (int k = 0; k < 2; ++k) {
      const bool ours_now = (k == 0) == (r % 2 == 0);
      const double t0 = Now();
      if (ours_now) ours(); else peer();
      (ours_now ? a : b) = Now() - t0;
    }
    Pair(what, a, b, extra);
  }
}

uint64_t Pagefile() {
  PROCESS_MEMORY_COUNTERS c;
  c.cb = sizeof(c);
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c));
  return c.PagefileUsage;
}

uint64_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS c;
  c.cb = sizeof(c);
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c));
  return c.PeakWorkingSetSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: see the top of bench.cpp\n");
    return 2;
  }
  const std::string command = argv[1];
  const std::string target = argv[2];
  InstallEngine();
  std::vector<char> buffer;

  if (command == "throughput") {
    const int piece = std::atoi(argv[3]);
    const std::wstring url = LocalUrl(target);
    Turns("throughput", std::atoi(argv[4]), [&] { Serve(url, piece, buffer); },
          [&] { BareRead(target, piece, buffer); });
  } else if (command == "memory") {
    const int piece = std::atoi(argv[3]);
    std::atomic<bool> done{false}, sampling{false};
    std::atomic<uint64_t> highest{0};
    std::thread sampler([&] {
      while (!done) {
        highest = std::max<uint64_t>(highest, Pagefile());
        sampling = true;
        Sleep(1);
      }
    });
    // The sampler's own stack counts before the reading starts, not in it.
    while (!sampling) Sleep(1);
    // So does what a first request sets up once for the whole process (the
    // handler's watch on the classes, with its thread): it is reported on
    // its own.
    const bool bare = argc > 4 && std::string(argv[4]) == "bare";
    const uint64_t cold = Pagefile();
    if (bare) {
      BareRead(target, piece, buffer, piece);
    } else {
      Serve(LocalUrl(target), piece, buffer, piece);
      for (int i = 0; i < 2000 && !MimeTypesAreWatched(); ++i) Sleep(1);
    }
    const uint64_t before = Pagefile();
    highest = before;
    const uint64_t peak_before = PeakWorkingSet();
    const double t0 = Now();
    const int64_t read = bare ? BareRead(target, piece, buffer)
                              : Serve(LocalUrl(target), piece, buffer);
    const double seconds = Now() - t0;
    done = true;
    sampler.join();
    std::printf("{\"what\":\"memory\",\"read\":%lld,\"seconds\":%.6f,\"first_request\":%lld,"
                "\"pagefile_growth\":%llu,\"peak_working_set_growth\":%llu}\n",
                static_cast<long long>(read), seconds,
                static_cast<long long>(before) - static_cast<long long>(cold),
                static_cast<unsigned long long>(highest > before ? highest - before : 0),
                static_cast<unsigned long long>(PeakWorkingSet() - peak_before));
  } else if (command == "listing") {
    // Each time covers `inner` pages (or enumerations): a small folder's
    // takes too little for one reading of the clock.
    const int inner = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    char extra[96];
    std::snprintf(extra, sizeof extra, ",\"entries\":%lld,\"page\":%zu,\"inner\":%d",
                  static_cast<long long>(Enumerate(target)), PageSize(target), inner);
    Turns("listing", std::atoi(argv[3]),
          [&] {
            for (int i = 0; i < inner; ++i) PageSize(target);
          },
          [&] {
            for (int i = 0; i < inner; ++i) Enumerate(target);
          },
          extra);
  } else if (command == "peak") {
    const uint64_t before = PeakWorkingSet();
    size_t page = 0;
    if (std::string(argv[3]) == "page")
      page = PageSize(target);
    else
      Enumerate(target);
    std::printf("{\"what\":\"peak\",\"of\":\"%s\",\"growth\":%llu,\"page\":%zu}\n", argv[3],
                static_cast<unsigned long long>(PeakWorkingSet() - before), page);
  } else if (command == "concurrent") {
    const int threads = std::atoi(argv[3]);
    // "bare": the enumerations alone, as the system does them at once.
    const bool bare = argc > 5 && std::string(argv[5]) == "bare";
    auto one = [&] {
      if (bare)
        Enumerate(target);
      else
        PageSize(target);
    };
    auto many = [&] {
      std::vector<std::thread> pool;
      for (int i = 0; i < threads; ++i) pool.emplace_back(one);
      for (std::thread& t : pool) t.join();
    };
    Turns("concurrent", std::atoi(argv[4]), many, one);
  } else if (command == "small") {
    // Every file of the folder, in the order of its names.
    std::vector<std::string> paths;
    std::vector<std::wstring> urls;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((target + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
          paths.push_back(target + "\\" + data.cFileName);
      } while (FindNextFileA(find, &data));
      FindClose(find);
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& p : paths) urls.push_back(LocalUrl(p));
    Turns("small", std::atoi(argv[3]),
          [&] {
            for (const std::wstring& u : urls) Serve(u, 32768, buffer);
          },
          [&] {
            for (const std::string& p : paths) BareRead(p, 32768, buffer);
          });
  } else if (command == "page") {
    std::string path = target;
    const std::string page = WriteDirectoryListing(path);
    FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) return 1;
    std::fwrite(page.data(), 1, page.size(), out);
    std::fclose(out);
  } else {
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 2;
  }
  return 0;
}
