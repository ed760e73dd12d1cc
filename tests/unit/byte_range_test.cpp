// Byte ranges of the local scheme: which part of a file a Range header
// asks for, and the answer the engine gets for it.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <string>
#include <vector>

#include "scheme/byte_range.h"
#include "tests/unit/fake_engine.h"
#include "tests/unit/temp_folder.h"

using testing_files::LocalUrl;
using testing_files::TempFolder;

namespace {

const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz";  // 26 bytes

// What every answer carries: the engine must not keep it for other frames.
const fake::HeaderPairs kNotKept = {{L"Cache-Control", L"no-store"}};

std::wstring Header(const fake::HeaderPairs& headers, const wchar_t* name) {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return L"(none)";
}

class Ranges : public testing::Test {
 protected:
  TempFolder temp;
  fake::Engine engine;
};

TEST_F(Ranges, OneRangeOfTheBytesUnit) {
  const std::wstring file = LocalUrl(temp.File(L"alphabet.bin", kAlphabet));
  const struct {
    std::vector<std::wstring> values;  // of Range headers
    int status;
    std::string body;
    const wchar_t* content_range;
  } cases[] = {
      {{L"bytes=0-0"}, 206, "a", L"bytes 0-0/26"},
      {{L"bytes=0-"}, 206, kAlphabet, L"bytes 0-25/26"},
      {{L"bytes=10-19"}, 206, "klmnopqrst", L"bytes 10-19/26"},
      {{L"bytes=-1"}, 206, "z", L"bytes 25-25/26"},
      {{L"bytes=-27"}, 206, kAlphabet, L"bytes 0-25/26"},  // longer than the file
      {{L"bytes=20-100"}, 206, "uvwxyz", L"bytes 20-25/26"},
      {{L"bytes=25-25"}, 206, "z", L"bytes 25-25/26"},
      {{L" \tbytes=2-3 "}, 206, "cd", L"bytes 2-3/26"},
      {{L"BYTES=1-1"}, 206, "b", L"bytes 1-1/26"},
      {{L"bytes=99999999999999999999999-"}, 416, "", L"bytes */26"},
      {{L"bytes=26-"}, 416, "", L"bytes */26"},
      {{L"bytes=26-30"}, 416, "", L"bytes */26"},
      {{L"bytes=-0"}, 416, "", L"bytes */26"},
      // Every other form: the whole file, as without a range.
      {{L"bytes=0-1,5-6"}, 200, kAlphabet, nullptr},
      {{L"items=0-1"}, 200, kAlphabet, nullptr},
      {{L"bytes = 2-3"}, 200, kAlphabet, nullptr},
      {{L"bytes=2 -3"}, 200, kAlphabet, nullptr},
      {{L"bytes=5-2"}, 200, kAlphabet, nullptr},
      {{L"bytes=-"}, 200, kAlphabet, nullptr},
      {{L"bytes=1-2-3"}, 200, kAlphabet, nullptr},
      {{L"bytes=+1-2"}, 200, kAlphabet, nullptr},
      {{L"bytes=0x1-2"}, 200, kAlphabet, nullptr},
      {{L"garbage"}, 200, kAlphabet, nullptr},
      {{L""}, 200, kAlphabet, nullptr},
      {{L"bytes=0-0", L"bytes=1-1"}, 200, kAlphabet, nullptr},  // two headers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.values[0].c_str() << " (" << c.values.size() << ")");
    fake::HeaderPairs headers = {{L"Accept", L"*/*"}};
    for (const std::wstring& v : c.values) headers.emplace_back(L"Range", v);
    const fake::Served s = fake::Serve(engine, file, 4, headers);
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.status_text, c.status == 206   ? L"Partial Content"
                             : c.status == 416 ? L"Range Not Satisfiable"
                                               : L"OK");
    EXPECT_EQ(s.mime_type, L"application/octet-stream");
    EXPECT_EQ(s.length, static_cast<int64_t>(c.body.size()));
    EXPECT_EQ(s.body, c.body);
    EXPECT_EQ(Header(s.headers, L"Content-Range"), c.content_range ? c.content_range : L"(none)");
    EXPECT_EQ(Header(s.headers, L"Accept-Ranges"), L"bytes");
    EXPECT_EQ(Header(s.headers, L"Cache-Control"), L"no-store");
    EXPECT_EQ(s.stalls, 0);
  }
}

TEST_F(Ranges, WithoutARangeTheAnswerIsAsAlways) {
  const std::wstring file = LocalUrl(temp.File(L"alphabet.bin", kAlphabet));
  // No header, or others only: no header of the range goes back either.
  for (const fake::HeaderPairs& headers : {fake::HeaderPairs(), fake::HeaderPairs{{L"Accept", L"*/*"}}}) {
    const fake::Served s = fake::Serve(engine, file, 5, headers);
    EXPECT_EQ(s.status, 200);
    EXPECT_EQ(s.status_text, L"OK");
    EXPECT_EQ(s.length, 26);
    EXPECT_EQ(s.body, kAlphabet);
    EXPECT_EQ(s.headers, kNotKept);
  }
  // The header's name in any case.
  const fake::Served lower = fake::Serve(engine, file, 5, {{L"range", L"bytes=0-1"}});
  EXPECT_EQ(lower.status, 206);
  EXPECT_EQ(lower.body, "ab");
}

TEST_F(Ranges, EmptyFilesFoldersAndMissingFiles) {
  const std::wstring empty = LocalUrl(temp.File(L"empty.bin", ""));
  for (const wchar_t* value : {L"bytes=0-", L"bytes=0-0", L"bytes=-5"}) {
    SCOPED_TRACE(value);
    const fake::Served s = fake::Serve(engine, empty, 4, {{L"Range", value}});
    EXPECT_EQ(s.status, 416);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(Header(s.headers, L"Content-Range"), L"bytes */0");
  }
  // A folder's page and the not-found page take no notice of a range.
  temp.Folder(L"sub");
  const fake::Served folder =
      fake::Serve(engine, LocalUrl(temp / L"sub"), 512, {{L"Range", L"bytes=0-9"}});
  EXPECT_EQ(folder.status, 200);
  EXPECT_GT(folder.length, 10);
  EXPECT_EQ(folder.headers, kNotKept);
  const fake::Served missing =
      fake::Serve(engine, LocalUrl(temp / L"missing.bin"), 512, {{L"Range", L"bytes=0-9"}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.headers, kNotKept);
}

// A seek: the player cancels the range it was reading and asks for the
// next one of the same file at once, before the first handler is let go;
// seeks faster than they finish leave several handlers on one file.
TEST_F(Ranges, SeeksOverlapOnOneFile) {
  const std::wstring path = temp.File(L"alphabet.bin", kAlphabet);
  fake::Load first(engine, LocalUrl(path), {{L"Range", L"bytes=0-"}});
  first.Headers();
  ASSERT_TRUE(first.Read(4));
  fake::Load ahead(engine, LocalUrl(path), {{L"Range", L"bytes=20-"}});
  first.Cancel();
  ahead.Headers();
  ASSERT_TRUE(ahead.Read(3));
  fake::Load back(engine, LocalUrl(path), {{L"Range", L"bytes=2-5"}});
  ahead.Cancel();
  back.Headers();
  // Each reads from its own position, whatever the others did.
  back.ReadToEnd(3);
  first.Finish();
  EXPECT_EQ(first.served.body, "abcd");
  EXPECT_EQ(ahead.served.body, "uvw");
  EXPECT_EQ(back.served.status, 206);
  EXPECT_EQ(back.served.body, "cdef");
  EXPECT_TRUE(back.served.ended || back.served.body.size() == 4u);
  EXPECT_EQ(back.served.stalls, 0);
  ahead.Finish();
  EXPECT_FALSE(DeleteFileW(path.c_str())) << "closed while a handler still serves it";
  back.Finish();
  EXPECT_TRUE(DeleteFileW(path.c_str())) << "still open after the last handler went";
}

TEST_F(Ranges, NearTheEndOfAFileOverFourGiB) {
  // Sparse where the file system allows it: only the last bytes are written.
  const std::wstring path = temp / L"big.bin";
  const int64_t size = (5LL << 30) + 10;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD ignored = 0;
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER at;
  at.QuadPart = size - 10;
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "END-MARKER", 10, &written, nullptr));
  CloseHandle(h);

  const fake::Served s = fake::Serve(engine, LocalUrl(path), 4096,
                                     {{L"Range", L"bytes=" + std::to_wstring(size - 12) + L"-"}});
  EXPECT_EQ(s.status, 206);
  EXPECT_EQ(s.length, 12);
  EXPECT_EQ(s.body, std::string("\0\0END-MARKER", 12));
  EXPECT_EQ(Header(s.headers, L"Content-Range"), L"bytes 5368709118-5368709129/5368709130");
  const fake::Served tail = fake::Serve(engine, LocalUrl(path), 4096, {{L"Range", L"bytes=-6"}});
  EXPECT_EQ(tail.body, "MARKER");
}

}  // namespace
