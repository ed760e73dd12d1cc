#include "scheme/local_scheme.h"

#include <algorithm>
#include <type_traits>

#include "base/address.h"
#include "base/ansi_text.h"
#include "base/errors.h"
#include "base/file_kind.h"
#include "base/handles.h"
#include "engine/cef_string.h"
#include "engine/loader.h"
#include "scheme/byte_range.h"
#include "scheme/dir_listing.h"
#include "scheme/local_url.h"
#include "scheme/mime_types.h"

namespace {

// The search for a file passes over these; the volume-label bit has no
// name of its own in the SDK.
constexpr DWORD kNotAFile =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | 0x08 | FILE_ATTRIBUTE_DIRECTORY;

// The 8-bit calls for paths the code page holds, the wide ones for the
// others, so that one function serves both.
HANDLE FindFirst(const std::string& p, WIN32_FIND_DATAA* d) { return FindFirstFileA(p.c_str(), d); }
HANDLE FindFirst(const std::wstring& p, WIN32_FIND_DATAW* d) { return FindFirstFileW(p.c_str(), d); }
BOOL FindNext(HANDLE h, WIN32_FIND_DATAA* d) { return FindNextFileA(h, d); }
BOOL FindNext(HANDLE h, WIN32_FIND_DATAW* d) { return FindNextFileW(h, d); }
BOOL AttributeData(const std::string& p, WIN32_FILE_ATTRIBUTE_DATA* d) {
  return GetFileAttributesExA(p.c_str(), GetFileExInfoStandard, d);
}
BOOL AttributeData(const std::wstring& p, WIN32_FILE_ATTRIBUTE_DATA* d) {
  return GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, d);
}
bool SeparatorLast(const std::string& p) {
  return EndsWithPathDelimiter(p) || (!p.empty() && p.back() == '/');
}
bool SeparatorLast(const std::wstring& p) {
  return !p.empty() && (p.back() == L'\\' || p.back() == L'/');
}
bool HasWildcard(const std::string& p) { return p.find_first_of("*<>\"") != std::string::npos; }
bool HasWildcard(const std::wstring& p) { return p.find_first_of(L"*<>\"") != std::wstring::npos; }

// True when pattern, which may hold "*", matches a file that is neither
// hidden nor system.
template <typename Text>
bool FindsVisibleFile(const Text& pattern) {
  std::conditional_t<std::is_same_v<Text, std::string>, WIN32_FIND_DATAA, WIN32_FIND_DATAW> data;
  FindHandle find(FindFirst(pattern, &data));
  if (find.get() == INVALID_HANDLE_VALUE) return false;
  do {
    if ((data.dwFileAttributes & kNotAFile) == 0) return true;
  } while (FindNext(find.get(), &data));
  return false;
}

bool IsFolderAttribute(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The search's answer costs a directory open and several round trips to
// the system; one attribute query gives the same answer for a plain name
// (trailing dots and spaces and short names resolve alike), so the search
// is left for the names it alone understands: its wildcards.
template <typename Text>
PathKind WhatPathNamesOf(const Text& path) {
  if (HasWildcard(path)) {
    if (FindsVisibleFile(path)) return PathKind::kFile;
    return FileKindOf(path) == FileKind::kFolder ? PathKind::kFolder : PathKind::kNothing;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!AttributeData(path, &data)) return PathKind::kNothing;
  // A name followed by a separator names no file, whatever the system
  // makes of it; a folder it may name.
  if ((data.dwFileAttributes & kNotAFile) == 0 && !SeparatorLast(path)) return PathKind::kFile;
  // Hidden and system folders count: they are served as folders.
  return IsFolderAttribute(data.dwFileAttributes) ? PathKind::kFolder : PathKind::kNothing;
}

// The extension of a UTF-16 path, in the code page: the key its type is
// looked up under.
std::string ExtensionOf(const std::wstring& path) {
  const size_t i = path.find_last_of(L".\\:");
  if (i == std::wstring::npos || path[i] != L'.') return std::string();
  return WideToAnsi(path.substr(i));
}

}  // namespace

PathKind WhatPathNames(const std::string& path) { return WhatPathNamesOf(path); }

PathKind WhatPathNames(const std::wstring& path) { return WhatPathNamesOf(path); }

bool LocalSchemeHandler::ProcessRequest(Request& request, Callback& callback) {
  // Whatever fails here, the engine still gets a whole response and the
  // request ends; nothing unwinds into it.
  try {
    Prepare(request);
  } catch (...) {
    AnswerInternalError();
  }
  // The length is fixed now, and no read hands out more: a file that grows
  // while it is served does not overrun what the engine was told.
  remaining_ = length_;
  callback.Cont();
  return true;
}

void LocalSchemeHandler::Prepare(Request& request) {
  std::wstring wide_path;
  try {
    wide_path = FilePathFromLocalUrl(request.Url());
  } catch (const EConvertError&) {
    // A malformed escape is answered like a URL of the wrong shape.
    wide_path.clear();
  }
  // Cut after decoding, so %3F cuts too, and before any conversion, so the
  // "?" that stands for a character the code page lacks cuts nothing.
  const size_t query = wide_path.find(L'?');
  if (query != std::wstring::npos) wide_path.erase(query);
  path_ = WideToAnsi(wide_path);
  // A path the code page holds takes the 8-bit calls; any other the wide
  // ones, so that its name is its own and not the one the conversion makes
  // of it. Headings and the folder page show the 8-bit form either way.
  if (CodePageHolds(wide_path))
    Answer(std::string(path_), request);
  else
    Answer(wide_path, request);
}

template <typename Text>
void LocalSchemeHandler::Answer(const Text& path, Request& request) {
  // Paths the file system must never see are answered like a missing file,
  // with the heading the system would have made of them; so is every
  // request of a web page inside the publication, which learns nothing,
  // not even whether the file exists.
  if (!from_publication_ || !IsServablePath(path)) {
    const size_t nul = path_.find('\0');
    if (nul != std::string::npos) path_.erase(nul);
    AnswerPage(404, "Not found", "not found");
  } else if (const PathKind kind = WhatPathNames(path); kind == PathKind::kFile) {
    // Fails for a pattern with "*" and for a file another program holds
    // without sharing: both end as an internal error.
    std::unique_ptr<FileStream> file = FileStream::OpenRead(path);
    // A name that reaches a device the list of names misses: no file.
    if (!file->IsDiskFile()) {
      AnswerPage(404, "Not found", "not found");
      return;
    }
    if constexpr (std::is_same_v<Text, std::string>)
      mime_type_ = LookUpMimeType(path_);
    else
      mime_type_ = LookUpMimeType(ExtensionOf(path));
    AnswerFile(std::move(file), request.Headers());
  } else if (kind == PathKind::kFolder) {
    status_ = 200;
    status_text_ = "OK";
    if constexpr (std::is_same_v<Text, std::string>)
      body_ = std::make_unique<MemoryStream>(WriteDirectoryListing(path_));
    else
      body_ = std::make_unique<MemoryStream>(WriteDirectoryListing(path_, path));
    length_ = body_->Size();
    mime_type_ = "text/html";
  } else {
    AnswerPage(404, "Not found", "not found");
  }
}

// The media player asks for the part it needs (the index at the end of a
// video, the spot a seek lands on) and takes what comes as starting there:
// a range must be answered as one, or the player decodes the wrong bytes.
void LocalSchemeHandler::AnswerFile(std::unique_ptr<FileStream> file,
                                    const HeaderList& request_headers) {
  std::vector<std::wstring> ranges;
  for (const auto& [name, value] : request_headers)
    if (AsciiLower(WideToAnsi(name)) == "range") ranges.push_back(value);
  const int64_t size = file->Size();
  const ByteRange range = ParseRange(ranges, size);
  status_ = 200;
  status_text_ = "OK";
  length_ = size;
  const std::wstring whole = std::to_wstring(size);
  switch (range.kind) {
    case ByteRange::kNone:
      break;
    case ByteRange::kWhole:
      headers_ = {{L"Accept-Ranges", L"bytes"}};
      break;
    case ByteRange::kPart:
      status_ = 206;
      status_text_ = "Partial Content";
      length_ = range.last - range.first + 1;
      file->SetPosition(range.first);
      headers_ = {{L"Content-Range", L"bytes " + std::to_wstring(range.first) + L"-" +
                                         std::to_wstring(range.last) + L"/" + whole},
                  {L"Accept-Ranges", L"bytes"}};
      break;
    case ByteRange::kUnsatisfiable:
      status_ = 416;
      status_text_ = "Range Not Satisfiable";
      length_ = 0;
      headers_ = {{L"Content-Range", L"bytes */" + whole}, {L"Accept-Ranges", L"bytes"}};
      break;
  }
  body_ = std::move(file);
}

void LocalSchemeHandler::AnswerPage(int32_t status, const char* status_text,
                                    const char* message) {
  status_ = status;
  status_text_ = status_text;
  body_ = std::make_unique<MemoryStream>(MessagePage(path_, message));
  length_ = body_->Size();
  mime_type_ = "text/html";
  headers_.clear();
}

void LocalSchemeHandler::AnswerInternalError() noexcept {
  try {
    AnswerPage(500, "Internal Server Error", "internal error");
  } catch (...) {
    // Not even the page could be made: a bodiless 500 still ends the request.
    status_ = 500;
    body_.reset();
    length_ = 0;
    headers_.clear();
    status_text_.clear();
    mime_type_.clear();
  }
}

void LocalSchemeHandler::GetResponseHeaders(Response& response, int64_t& response_length) {
  response.SetStatus(status_);
  response.SetStatusText(AnsiToWide(status_text_));
  response.SetMimeType(AnsiToWide(mime_type_));
  // The renderer keeps what it loaded and gives it to any of its frames
  // that asks for the same address, without a new request: a web page in a
  // frame of the book would get the book's files from there. No answer of
  // this scheme may be kept, the not-found page included.
  HeaderList headers = headers_;
  headers.emplace_back(L"Cache-Control", L"no-store");
  response.SetHeaders(headers);
  response_length = length_;
}

bool LocalSchemeHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                                      Callback& callback) {
  bytes_read = 0;
  if (body_ && data_out != nullptr && bytes_to_read > 0 && remaining_ > 0) {
    const int count = static_cast<int>(std::min<int64_t>(bytes_to_read, remaining_));
    bytes_read = body_->Read(data_out, count);
  }
  if (bytes_read > 0) remaining_ -= bytes_read;
  // To the engine, 0 bytes with true mean "more will come": a file that
  // shrank or failed to read would keep the request open for ever. The
  // engine stops asking at the announced length, so reaching this point
  // with nothing read always means the response has to end.
  if (bytes_read <= 0) {
    bytes_read = 0;
    return false;
  }
  callback.Cont();
  return true;
}

std::string MessagePage(const std::string& path, const std::string& message, UINT code_page) {
  std::string page =
      "<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
      "charset=UTF-8\"/></head><body><h1>";
  // The four are ASCII below 0x40, never the second byte of a double-byte
  // character, so a plain byte scan is safe.
  for (const char c : path) {
    switch (c) {
      case '&':
        page += "&amp;";
        break;
      case '<':
        page += "&lt;";
        break;
      case '>':
        page += "&gt;";
        break;
      case '"':
        page += "&quot;";
        break;
      default:
        page += c;
        break;
    }
  }
  page += "</h1><h2>" + message + "</h2></body></html>";
  return WideToUtf8(AnsiToWide(page, code_page));
}

void RegisterLocalSchemeHandlerFactory() {
  RefPtr<SchemeHandlerFactory> factory = RefPtr<SchemeHandlerFactory>::Adopt(
      new SchemeHandlerFactory([](bool from_publication) -> ResourceHandler* {
        return new LocalSchemeHandler(from_publication);
      }));
  const std::wstring scheme = kLocalScheme;
  const std::wstring domain;  // empty: every host
  cef_string_t scheme_name = CefStringView(scheme);
  cef_string_t domain_name = CefStringView(domain);
  // The engine gets a reference of its own; ours goes with factory.
  Cef().register_scheme_handler_factory(&scheme_name, &domain_name, factory->Pass());
}

void AddLocalScheme(cef_scheme_registrar_t* registrar) {
  if (registrar == nullptr) return;
  const std::wstring scheme = kLocalScheme;
  cef_string_t scheme_name = CefStringView(scheme);
  // Display-isolated: the renderer itself refuses a local: address to every
  // document that is neither of the scheme nor has universal access, which
  // the publication's file: pages have (universal_access_from_file_urls).
  // Marked local alone, the scheme is refused to nobody: a web page, and
  // a data: page it sends the top to, loaded the reader's files before any
  // answer of ours could tell them apart from the book's own loads.
  registrar->add_custom_scheme(registrar, &scheme_name, 1, 1, 1);
}
