// The local scheme's resource handler as the engine drives it: files in
// pieces, their types, folders, the not-found page, failures, names
// outside the code page, and which frames are served.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/ansi_text.h"
#include "scheme/local_scheme.h"
#include "scheme/dir_listing.h"
#include "scheme/mime_types.h"
#include "tests/unit/fake_engine.h"
#include "tests/unit/temp_folder.h"

using testing_files::LocalUrl;
using testing_files::Narrow;
using testing_files::TempFolder;

namespace {

const char kPageHead[] =
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
    "charset=UTF-8\"/></head><body><h1>";
static_assert(sizeof(kPageHead) - 1 == 97, "the page's first piece");

std::string NotFoundPage(const std::string& heading) {
  return kPageHead + heading + "</h1><h2>not found</h2></body></html>";
}

std::string InternalErrorPage(const std::string& heading) {
  return kPageHead + heading + "</h1><h2>internal error</h2></body></html>";
}

// Keys under HKEY_CLASSES_ROOT that one test needs, gone after it.
class ClassKeys {
 public:
  ClassKeys() = default;
  ClassKeys(const ClassKeys&) = delete;
  ClassKeys& operator=(const ClassKeys&) = delete;
  ~ClassKeys() {
    for (const std::string& name : names_) {
      // A key the test made read-only needs its access back first.
      HKEY key;
      if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;KA;;;WD)", SDDL_REVISION_1,
                                                                 &sd, nullptr)) {
          RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
          LocalFree(sd);
        }
        RegCloseKey(key);
      }
      RegDeleteTreeA(HKEY_CLASSES_ROOT, name.c_str());
    }
  }

  void Key(const std::string& name) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    names_.push_back(name);
  }

  void ContentType(const std::string& name, DWORD type, const std::string& data) {
    Key(name);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExA(key, "Content Type", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size())),
        ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Leaves the key readable and nothing more.
  void ReadOnly(const std::string& name) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;KR;;;WD)", SDDL_REVISION_1, &sd, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    LocalFree(sd);
    RegCloseKey(key);
    HKEY probe;
    ASSERT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_ALL_ACCESS, &probe),
              ERROR_SUCCESS)
        << "full access is still granted";
  }

 private:
  std::vector<std::string> names_;
};

// Waits, within a bound, until the lookup gives the type for the extension.
void WaitForMimeType(const char* extension, const char* mime_type) {
  const std::string path = std::string("C:\\x") + extension;
  for (int i = 0; i < 200 && LookUpMimeType(path, 1252) != mime_type; ++i) Sleep(25);
  EXPECT_EQ(LookUpMimeType(path, 1252), mime_type);
}

class FileScheme : public testing::Test {
 protected:
  TempFolder temp;
  fake::Engine engine;
  ClassKeys keys;
};

void ExpectFile(const fake::Served& s, const char* mime_type, const std::string& body) {
  EXPECT_EQ(s.process_answer, 1);
  EXPECT_EQ(s.conts_in_process, 1);
  EXPECT_EQ(s.status, 200);
  EXPECT_EQ(s.status_text, L"OK");
  EXPECT_EQ(Narrow(s.mime_type), mime_type);
  EXPECT_EQ(s.length, static_cast<int64_t>(body.size()));
  EXPECT_EQ(s.body, body);
  EXPECT_EQ(s.stalls, 0);
}

void ExpectPage(const fake::Served& s, int status, const wchar_t* status_text,
                const std::string& body) {
  EXPECT_EQ(s.process_answer, 1);
  EXPECT_EQ(s.conts_in_process, 1);
  EXPECT_EQ(s.status, status);
  EXPECT_EQ(s.status_text, status_text);
  EXPECT_EQ(s.mime_type, L"text/html");
  EXPECT_EQ(s.length, static_cast<int64_t>(body.size()));
  EXPECT_EQ(s.body, body);
}

TEST_F(FileScheme, ServesFileInPiecesAndHoldsItOpenUntilReleased) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += static_cast<char>(i * 7);  // NULs and high bytes too
  const std::wstring path = temp.File(L"book.vwtext", content);
  keys.ContentType(".vwtext", REG_SZ, "text/x-viewer-test");

  fake::Load load(engine, LocalUrl(path));
  EXPECT_EQ(load.served.process_answer, 1);
  EXPECT_EQ(load.served.conts_in_process, 1);
  load.Headers();
  EXPECT_TRUE(load.Read(7));
  // Others may read and write the served file; it cannot be deleted.
  HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  load.ReadToEnd(7);
  EXPECT_GE(load.served.reads, 1000 / 7);
  ExpectFile(load.served, "text/x-viewer-test", content);
  EXPECT_FALSE(DeleteFileW(path.c_str())) << "closed before the last release";
  load.Finish();
  EXPECT_TRUE(DeleteFileW(path.c_str())) << "still open after the last release";
}

TEST_F(FileScheme, MimeTypeFromTheExtensionsKey) {
  keys.ContentType(".vwtext", REG_SZ, "text/x-viewer-test");
  keys.ContentType(".vwexpand", REG_EXPAND_SZ, std::string("%SystemRoot%\\x", 15));
  keys.ContentType(".vwnul", REG_SZ, std::string("text/a\0junk", 12));
  keys.ContentType(".vwempty", REG_SZ, std::string("", 1));
  keys.Key(".vwnone");
  keys.ContentType(".vwro", REG_SZ, "text/x-read-only");
  keys.ReadOnly(".vwro");
  char root_type[64];
  DWORD size = sizeof root_type;
  ASSERT_NE(RegQueryValueExA(HKEY_CLASSES_ROOT, "Content Type", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(root_type), &size),
            ERROR_SUCCESS)
      << "HKEY_CLASSES_ROOT itself has a Content Type";

  const struct {
    const wchar_t* name;
    const char* mime_type;
  } cases[] = {
      {L"a.vwtext", "text/x-viewer-test"},
      {L"A2.VWTEXT", "text/x-viewer-test"},
      {L"b.vwexpand", "%SystemRoot%\\x"},  // not expanded
      {L"c.vwnul", "text/a"},              // up to the first zero
      {L"d.vwempty", "application/octet-stream"},
      {L"e.vwnone", "application/octet-stream"},  // the key opens, no value
      {L"f.vwro", "text/x-read-only"},            // read access is enough
      {L"g.vwnokey", "application/octet-stream"},
      {L"noextension", "application/octet-stream"},  // HKEY_CLASSES_ROOT itself
      {L"h.", "application/octet-stream"},
      {L"empty.vwtext", "text/x-viewer-test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    const std::string content = std::wstring(c.name) == L"empty.vwtext" ? "" : Narrow(c.name);
    const std::wstring path = temp.File(c.name, content);
    const fake::Served s = fake::Serve(engine, LocalUrl(path));
    ExpectFile(s, c.mime_type, content);
    if (content.empty()) {
      EXPECT_EQ(s.reads, 0);
    }
  }
}

// The registry's answer wins where it has one; where it has none, with a
// key or without, a file a book is made of still gets its type, and any
// other file application/octet-stream.
TEST_F(FileScheme, CommonTypesWhereTheRegistryHasNone) {
  keys.ContentType(".webm", REG_SZ, "video/x-registry");
  keys.Key(".css");  // a key without a type, as a program's association leaves it
  keys.Key(".pdf");
  keys.Key(".vwnone");
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ".vtt");
  HKEY vtt;
  ASSERT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".vtt", 0, KEY_QUERY_VALUE, &vtt), ERROR_SUCCESS);
  const struct {
    const wchar_t* name;
    const char* mime_type;
  } cases[] = {
      {L"clip.webm", "video/x-registry"}, {L"book.css", "text/css"},
      {L"Manual.PDF", "application/pdf"}, {L"captions.vtt", "text/vtt"},
      {L"x.vwnone", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    const std::wstring path = temp.File(c.name, "data");
    ExpectFile(fake::Serve(engine, LocalUrl(path)), c.mime_type, "data");
  }
}

TEST_F(FileScheme, MimeTypesFollowTheClassesAsTheyChange) {
  keys.ContentType(".vwchange", REG_SZ, "text/x-first");
  EXPECT_EQ(LookUpMimeType("C:\\a.vwchange", 1252), "text/x-first");
  // Answers are remembered only while the classes are watched, and the
  // watch must hold even where the user has no classes of their own yet.
  for (int i = 0; i < 200 && !MimeTypesAreWatched(); ++i) Sleep(25);
  EXPECT_TRUE(MimeTypesAreWatched());
  keys.ContentType(".vwchange", REG_SZ, "text/x-second");
  WaitForMimeType(".vwchange", "text/x-second");
  // A type installed while the viewer runs: the answer for an extension
  // without a key is remembered as well, until its new key comes.
  EXPECT_EQ(LookUpMimeType("C:\\a.vwlater", 1252), "application/octet-stream");
  keys.ContentType(".vwlater", REG_SZ, "text/x-later");
  WaitForMimeType(".vwlater", "text/x-later");
  // From several threads at once, each sees the same answers.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (LookUpMimeType("C:\\b.VWCHANGE", 1252) != "text/x-second" ||
            LookUpMimeType("C:\\b.vwnothing", 1252) != "application/octet-stream")
          ++wrong;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The existence test gives the answer of the system's search (the search
// itself is the reference here) for every kind of name.
TEST_F(FileScheme, ExistenceTestAnswersAsTheSearch) {
  auto by_search = [](const std::string& path) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    bool file = false;
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | 0x08 |
                                      FILE_ATTRIBUTE_DIRECTORY)) == 0)
          file = true;
      } while (!file && FindNextFileA(find, &data));
      FindClose(find);
    }
    if (file) return PathKind::kFile;
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder
                                                                          : PathKind::kNothing;
  };
  const std::string dir = Narrow(temp.path());
  temp.File(L"plain.txt", "p");
  temp.File(L"Long file name.document", "l");
  ASSERT_TRUE(SetFileAttributesW(temp.File(L"hidden.txt", "h").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(temp.File(L"system.txt", "s").c_str(), FILE_ATTRIBUTE_SYSTEM));
  temp.Folder(L"sub");
  const std::wstring hidden_dir = temp.Folder(L"hidden dir");
  ASSERT_TRUE(SetFileAttributesW(hidden_dir.c_str(),
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  std::vector<std::string> paths = {
      dir + "\\plain.txt", dir + "\\PLAIN.TXT", dir + "\\plain.txt.", dir + "\\plain.txt ",
      dir + "\\plain.txt. .", dir + "\\plain.txt\\", dir + "\\plain.txt/", dir + "\\hidden.txt",
      dir + "\\system.txt", dir + "\\sub", dir + "\\sub\\", dir + "\\hidden dir", dir,
      dir + "\\missing.txt", dir + "\\*.txt", dir + "\\*.none", dir + "\\plain<txt",
      dir + "\\su*", dir + "\\sub\\..\\plain.txt", "", "C:\\", dir + "\\Long file name.document"};
  // The short name, where the file system has one.
  char short_name[MAX_PATH];
  if (GetShortPathNameA((dir + "\\Long file name.document").c_str(), short_name, MAX_PATH) > 0)
    paths.push_back(short_name);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(WhatPathNames(path), by_search(path));
  }
  EXPECT_EQ(WhatPathNames(dir + "\\plain.txt"), PathKind::kFile);
  EXPECT_EQ(WhatPathNames(dir + "\\hidden dir"), PathKind::kFolder);
  EXPECT_EQ(WhatPathNames(dir + "\\plain.txt\\"), PathKind::kNothing);  // a 404 as it was
}

TEST_F(FileScheme, HiddenFilesAreNotFoundHiddenFoldersAreListed) {
  const std::wstring hidden = temp.File(L"hidden.txt", "h");
  const std::wstring system = temp.File(L"system.txt", "s");
  const std::wstring folder = temp.Folder(L"hidden dir");
  ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));

  for (const std::wstring& file : {hidden, system}) {
    SCOPED_TRACE(Narrow(file));
    ExpectPage(fake::Serve(engine, LocalUrl(file)), 404, L"Not found", NotFoundPage(Narrow(file)));
  }
  const fake::Served listed = fake::Serve(engine, LocalUrl(folder));
  const std::string head = ListingTemplate() + StartLine(Narrow(folder) + "\\");
  EXPECT_EQ(listed.status, 200);
  EXPECT_EQ(listed.mime_type, L"text/html");
  EXPECT_EQ(listed.body.compare(0, head.size(), head), 0);
  EXPECT_EQ(listed.length, static_cast<int64_t>(listed.body.size()));
}

TEST_F(FileScheme, QueryIsCutAfterDecoding) {
  const std::wstring path = temp.File(L"data.vwtext", "data");
  keys.ContentType(".vwtext", REG_SZ, "text/x-viewer-test");
  for (const wchar_t* query : {L"?v=2", L"%3Fv=2", L"?", L"?a%%b"}) {
    SCOPED_TRACE(Narrow(query));
    ExpectFile(fake::Serve(engine, LocalUrl(path) + query), "text/x-viewer-test", "data");
  }
}

TEST_F(FileScheme, FailuresAnswerInternalError) {
  keys.ContentType(".vwdword", REG_DWORD, std::string(4, '\1'));
  keys.ContentType(".vwbinary", REG_BINARY, "text/html");
  temp.File(L"star.vwtext", "x");
  const std::wstring locked = temp.File(L"locked.vwtext", "x");
  temp.File(L"R&D.vwdword", "x");
  const std::wstring binary = temp.File(L"n.vwbinary", "x");
  // Opened without any sharing, as another program might.
  HANDLE lock = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);

  const struct {
    std::wstring url;
    std::string heading;
  } cases[] = {
      {LocalUrl(temp / L"*.vwtext"), Narrow(temp / L"*.vwtext")},
      {LocalUrl(locked), Narrow(locked)},
      {LocalUrl(temp.path()) + L"/R%26D.vwdword", Narrow(temp.path()) + "\\R&amp;D.vwdword"},
      {LocalUrl(binary), Narrow(binary)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    ExpectPage(fake::Serve(engine, c.url), 500, L"Internal Server Error",
               InternalErrorPage(c.heading));
  }
  CloseHandle(lock);
}

TEST_F(FileScheme, MalformedEscapeAnswersLikeAUrlOfTheWrongShape) {
  const std::wstring urls[] = {
      L"local://C/a%zz",
      LocalUrl(temp.path()) + L"/%zz",  // a real folder behind it
      L"local://C/x%zz/y.txt",
      L"local://C",
      L"local:C:/x",
      L"local://C/a%",
      L"",
      LocalUrl(temp.path()) + L"/?q=%zz",  // decoded before the cut
  };
  for (const std::wstring& url : urls) {
    SCOPED_TRACE(Narrow(url));
    ExpectPage(fake::Serve(engine, url), 404, L"Not found", NotFoundPage(""));
  }
}

TEST_F(FileScheme, NotFoundPage) {
  ASSERT_EQ(GetFileAttributesA("C:\\missing.txt"), INVALID_FILE_ATTRIBUTES);
  const fake::Served missing = fake::Serve(engine, L"local://C/missing.txt");
  ExpectPage(missing, 404, L"Not found", NotFoundPage("C:\\missing.txt"));
  EXPECT_EQ(missing.length, 148);

  // The heading shows the path's characters, never markup.
  ExpectPage(fake::Serve(engine, L"local://C/R%26D%3Cb%3E%22q%22.txt"), 404, L"Not found",
             NotFoundPage("C:\\R&amp;D&lt;b&gt;&quot;q&quot;.txt"));
  if (GetACP() == 1252) {
    // The 8-bit path goes out as UTF-8, as the page declares.
    ExpectPage(fake::Serve(engine, L"local://C/%C3%A9-missing.txt"), 404, L"Not found",
               NotFoundPage("C:\\\xC3\xA9-missing.txt"));
  }
}

TEST_F(FileScheme, PathsTheFileSystemMustNotSeeAreNotFound) {
  const std::wstring secret = temp.File(L"secret.txt", "secret");
  const std::string folder = Narrow(temp.path());
  // Files named like devices, which the system would open as the device.
  for (const wchar_t* name : {L"COM10", L"CONSOLE", L"NULL.vwnone"}) temp.File(name, "plain");
  const struct {
    std::wstring url;
    std::string heading;
  } cases[] = {
      // The system would see the path cut at the NUL; the type is the
      // caller's choice: neither may decide what is served.
      {LocalUrl(secret) + L"%C0%80.html", Narrow(secret)},
      {LocalUrl(secret) + L"%00.html", Narrow(secret)},
      // A share on another machine would be sent the user's credentials.
      {L"local://%5C%5Chost%5Cshare%5Cx/y", "\\\\host\\share\\x:\\y"},
      {LocalUrl(temp.path()) + L"/COM1", folder + "\\COM1"},
      {LocalUrl(temp.path()) + L"/com1.txt", folder + "\\com1.txt"},
      {LocalUrl(temp.path()) + L"/NUL%20.txt", folder + "\\NUL .txt"},
      {LocalUrl(temp.path()) + L"/CON.", folder + "\\CON."},
      {LocalUrl(temp.path()) + L"/AUX", folder + "\\AUX"},
      {LocalUrl(temp.path()) + L"/CONOUT$", folder + "\\CONOUT$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    ExpectPage(fake::Serve(engine, c.url), 404, L"Not found", NotFoundPage(c.heading));
  }
  for (const wchar_t* name : {L"COM10", L"CONSOLE", L"NULL.vwnone"}) {
    SCOPED_TRACE(Narrow(name));
    ExpectFile(fake::Serve(engine, LocalUrl(temp / name)), "application/octet-stream", "plain");
  }
}

TEST_F(FileScheme, FileThatShrinksWhileReadEndsTheResponse) {
  const std::wstring path = temp.File(L"shrink.bin", std::string(4000, 's'));
  fake::Load load(engine, LocalUrl(path));
  load.Headers();
  ASSERT_EQ(load.served.length, 4000);
  ASSERT_TRUE(load.Read(100));
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  at.QuadPart = 150;
  EXPECT_TRUE(SetFilePointerEx(writer, at, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(writer));
  CloseHandle(writer);

  load.ReadToEnd(64);
  EXPECT_TRUE(load.served.ended) << "the response never ends";
  EXPECT_EQ(load.served.stalls, 0);
  EXPECT_EQ(load.served.body, std::string(150, 's'));
}

TEST_F(FileScheme, FileThatGrowsWhileReadStopsAtTheAnnouncedLength) {
  const std::wstring path = temp.File(L"grow.bin", std::string(1000, 'g'));
  fake::Load load(engine, LocalUrl(path));
  load.Headers();
  ASSERT_EQ(load.served.length, 1000);
  ASSERT_TRUE(load.Read(600));
  HANDLE writer = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(writer, std::string(5000, 'x').data(), 5000, &written, nullptr));
  CloseHandle(writer);
  // The engine may ask for more than is left; it is never given more.
  while (load.Read(4096)) {
  }
  EXPECT_TRUE(load.served.ended);
  EXPECT_EQ(load.served.body, std::string(1000, 'g'));
}

// The local URL of a name in folder: its UTF-8 bytes percent-encoded,
// the only form the scheme decodes right.
std::wstring EncodedUrl(const std::wstring& folder_url, const std::wstring& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring url = folder_url + L"/";
  for (const unsigned char c : WideToUtf8(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        c == '.' || c == '/') {
      url += static_cast<wchar_t>(c);
    } else {
      url += L'%';
      url += static_cast<wchar_t>(kHex[c >> 4]);
      url += static_cast<wchar_t>(kHex[c & 15]);
    }
  }
  return url;
}

// Names the code page lacks a character of: each reaches its own file or
// folder through the wide calls, never the folder the conversion's "?"
// would have cut it down to, nor another file.
class OwnNames : public FileScheme {
 protected:
  void Check(const std::wstring& file, const std::wstring& folder) {
    if (!testing_files::NonAsciiNamesWork()) GTEST_SKIP() << "Wine cannot store non-ASCII names here";
    ASSERT_NE(WideToAnsi(file).find('?'), std::string::npos) << "the code page holds the name";
    keys.ContentType(".vwtext", REG_SZ, "text/x-viewer-test");
    const std::string content = "0123456789 own bytes";
    temp.File(file, content);
    temp.Folder(folder);
    temp.File(folder + L"\\clip.vwtext", "inside");
    temp.File(folder + L"\\" + file, "named alike");
    const std::wstring base = LocalUrl(temp.path());

    ExpectFile(fake::Serve(engine, EncodedUrl(base, file)), "text/x-viewer-test", content);
    // The query is cut on the UTF-16 path, where only a real "?" stands.
    ExpectFile(fake::Serve(engine, EncodedUrl(base, file) + L"?v=2"), "text/x-viewer-test",
               content);
    ExpectFile(fake::Serve(engine, EncodedUrl(base, folder + L"/clip.vwtext")),
               "text/x-viewer-test", "inside");
    ExpectFile(fake::Serve(engine, EncodedUrl(base, folder + L"/" + file)), "text/x-viewer-test",
               "named alike");
    // Seeks, as the media player asks for them.
    const fake::Served part =
        fake::Serve(engine, EncodedUrl(base, file), 7, {{L"Range", L"bytes=11-13"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "own");

    // The folder through the wide search, each name as the ANSI conversion
    // gives it, as on every folder page.
    const fake::Served page = fake::Serve(engine, EncodedUrl(base, folder), 4096);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.mime_type, L"text/html");
    const std::string folder_8bit = WideToAnsi(temp / folder) + "\\";
    const std::string head = ListingTemplate() + StartLine(folder_8bit);
    EXPECT_EQ(page.body.compare(0, head.size(), head), 0);
    const std::string rows = page.body.substr(std::min(head.size(), page.body.size()));
    EXPECT_NE(rows.find("<script>addRow(\"..\",\"..\",1,"), std::string::npos) << rows;
    EXPECT_NE(rows.find("<script>addRow(\"clip.vwtext\",\"clip.vwtext\",0,\"6 B\","),
              std::string::npos)
        << rows;
    const std::string own = EscapeScriptText(AnsiToWide(WideToAnsi(file)));
    EXPECT_NE(rows.find("<script>addRow(\"" + own + "\","), std::string::npos) << rows;

    // Missing ones, hidden ones and devices as ever: the not-found page,
    // headed by the path's 8-bit form.
    const std::wstring missing = L"missing " + file;
    ExpectPage(fake::Serve(engine, EncodedUrl(base, missing)), 404, L"Not found",
               NotFoundPage(WideToUtf8(AnsiToWide(WideToAnsi(temp / missing)))));
    const std::wstring hidden = temp.File(L"hidden " + file, "hidden");
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(fake::Serve(engine, EncodedUrl(base, L"hidden " + file)).status, 404);
    EXPECT_EQ(fake::Serve(engine, EncodedUrl(base, folder + L"/CON")).status, 404);
    // An escaped "?" still cuts: what is left is looked for.
    ExpectPage(fake::Serve(engine, EncodedUrl(base, L"clip") + L"%3F" +
                                       EncodedUrl(L"", file).substr(1)),
               404, L"Not found", NotFoundPage(Narrow(temp / L"clip")));

    // A four-byte sequence decodes to wrong units: never another
    // resource, whatever stands beside it.
    const std::wstring face = L"\xD83D\xDE00.vwtext";  // U+1F600
    if (CreateDirectoryW((temp / L"\xD83D\xDE00").c_str(), nullptr)) {
      temp.File(face, "face");
      for (const wchar_t* tail : {L"/%F0%9F%98%80.vwtext", L"/%F0%9F%98%80", L"/%F0%9F%98%80/"}) {
        SCOPED_TRACE(tail);
        const fake::Served s = fake::Serve(engine, base + tail);
        EXPECT_EQ(s.status, 404);
        EXPECT_EQ(s.body.find("face"), std::string::npos);
      }
    }
  }
};

TEST_F(OwnNames, CyrillicAndChineseCp1252) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252";
  Check(L"\u043A\u043B\u0438\u043F \u4E2D.vwtext", L"\u0432\u0438\u0434\u0435\u043E");
  // Once answered with the index page of drive C: the "?" of the missing
  // character cut the path down to the root.
  ExpectPage(fake::Serve(engine, L"local://C/%E4%B8%AD.txt"), 404, L"Not found",
             NotFoundPage("C:\\?.txt"));
  // A character the code page only has a look-alike of is no match for it.
  temp.File(L"a.vwtext", "look-alike");
  EXPECT_EQ(fake::Serve(engine, EncodedUrl(LocalUrl(temp.path()), L"\u0101.vwtext")).status, 404);
}

TEST_F(OwnNames, ThaiAndHebrewCp936) {
  if (GetACP() != 936) GTEST_SKIP() << "needs code page 936";
  Check(L"\u0E17\u0E14\u0E2A\u0E2D\u0E1A \u4E2D.vwtext", L"\u05E7\u05DC\u05D9\u05E4");
}

TEST_F(FileScheme, ServesChineseNameCp936) {
  if (GetACP() != 936) GTEST_SKIP() << "needs code page 936";
  if (!testing_files::NonAsciiNamesWork()) GTEST_SKIP() << "Wine cannot store non-ASCII names here";
  keys.ContentType(".vwtext", REG_SZ, "text/x-viewer-test");
  temp.File(L"\u4E2D.vwtext", "zhong");
  ExpectFile(fake::Serve(engine, LocalUrl(temp.path()) + L"/%E4%B8%AD.vwtext"),
             "text/x-viewer-test", "zhong");
}

TEST(Registration, FactoryForEveryHostAndTheCustomScheme) {
  {
    fake::Engine engine;  // checks at its end that the factory dies with its last reference
    EXPECT_EQ(engine.registrations, 1);
    EXPECT_EQ(engine.scheme_name, L"local");
    EXPECT_EQ(engine.domain_name, L"");
    EXPECT_NE(engine.factory, nullptr);
  }
  fake::Registrar registrar;
  AddLocalScheme(registrar.get());
  ASSERT_EQ(registrar.facts.schemes.size(), 1u);
  EXPECT_EQ(registrar.facts.schemes[0].name, L"local");
  EXPECT_EQ(registrar.facts.schemes[0].is_standard, 1);
  EXPECT_EQ(registrar.facts.schemes[0].is_local, 1);
  EXPECT_EQ(registrar.facts.schemes[0].is_display_isolated, 1);
  fake::ExpectAllReturned(registrar, "registrar");  // the caller releases it
}

class FrameRequest : public testing::Test {
 protected:
  TempFolder folder_;
  fake::Engine engine_;
};

// A web page inside the publication learns nothing of the reader's files:
// an existing file, a folder and a missing file get the same answer, the
// one a missing file gets from the publication.
TEST_F(FrameRequest, OnlyThePublicationsFramesAreServed) {
  const std::wstring url = LocalUrl(folder_.File(L"secret.js", "window.secret = 42;"));
  const std::wstring sub = LocalUrl(folder_.Folder(L"sub"));
  const std::wstring missing = LocalUrl(folder_ / L"missing.js");

  fake::Frame main(1, L"file:///C:/pub/flipbook.html");
  fake::Frame chapter(2, L"file:///C:/pub/chapter.html", &main);
  fake::Frame written(3, L"about:blank", &chapter);
  fake::Frame web(4, L"http://127.0.0.1:8000/web.html", &main);
  fake::Frame web_child(5, L"about:blank", &web);
  fake::Frame orphan(6, L"file:///C:/pub/chapter.html", nullptr, true);
  fake::Frame main_blank(7, L"about:blank");
  const struct {
    const char* what;
    fake::Frame* frame;
    bool served;
  } cases[] = {
      {"the main frame", &main, true},
      {"a chapter iframe", &chapter, true},
      {"about:blank under it", &written, true},
      {"a web page", &web, false},
      {"what the web page writes", &web_child, false},
      {"a frame whose parent is unknown", &orphan, false},
      {"a main frame on about:blank", &main_blank, false},
      {"no frame", fake::Load::kNoFrame(), false},
  };
  const fake::Served not_found = fake::Serve(engine_, missing);
  ASSERT_EQ(not_found.status, 404);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fake::Served file = fake::Serve(engine_, url, 7, {}, c.frame);
    const fake::Served gone = fake::Serve(engine_, missing, 7, {}, c.frame);
    if (c.served) {
      EXPECT_EQ(file.status, 200);
      EXPECT_EQ(file.body, "window.secret = 42;");
      // Kept by the engine, the answer would reach other frames unasked.
      EXPECT_EQ(file.headers, fake::HeaderPairs({{L"Cache-Control", L"no-store"}}));
    } else {
      const fake::Served folder = fake::Serve(engine_, sub, 7, {}, c.frame);
      const fake::Served ranged = fake::Serve(engine_, url, 7, {{L"Range", L"bytes=0-5"}},
                                              c.frame);
      for (const fake::Served* refused : {&file, &folder, &ranged}) {
        EXPECT_EQ(refused->status, 404);
        EXPECT_EQ(refused->status_text, L"Not found");
        EXPECT_EQ(refused->mime_type, L"text/html");
        EXPECT_EQ(refused->headers, fake::HeaderPairs({{L"Cache-Control", L"no-store"}}));
      }
      // Byte for byte the answer of a missing file, but for the name.
      std::string page = file.body;
      page.replace(page.find("secret.js"), 9, "missing.js");
      EXPECT_EQ(page, not_found.body);
    }
    EXPECT_EQ(gone.body, not_found.body);
    for (fake::Frame* f : {&main, &chapter, &written, &web, &web_child, &orphan, &main_blank})
      fake::ExpectAllReturned(*f, "frame");
  }
}

}  // namespace
