// The resource handler of the local scheme: a file's bytes, a folder's index
// page, or a short not-found page, for any path on the local drives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/resource_handler.h"
#include "scheme/streams.h"

// One request of the local scheme (TFileScheme), made by the factory and
// kept alive by the engine's references. Works on the engine's I/O thread
// and shares nothing.
class LocalSchemeHandler : public ResourceHandler {
 public:
  // A request from a frame that is not the publication's gets the
  // not-found answer whatever it names.
  explicit LocalSchemeHandler(bool from_publication) : from_publication_(from_publication) {}

 protected:
  bool ProcessRequest(Request& request, Callback& callback) override;
  void GetResponseHeaders(Response& response, int64_t& response_length) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                    Callback& callback) override;

 private:
  void Prepare(Request& request);
  // The answer for path: path_ (8-bit) itself, or the UTF-16 form of a
  // path the code page cannot hold.
  template <typename Text>
  void Answer(const Text& path, Request& request);
  void AnswerFile(std::unique_ptr<FileStream> file, const HeaderList& request_headers);
  void AnswerPage(int32_t status, const char* status_text, const char* message);
  void AnswerInternalError() noexcept;

  const bool from_publication_;
  std::string path_;                  // 8-bit, cut at the first "?"
  std::unique_ptr<ByteStream> body_;  // none before process_request
  int64_t length_ = 0;                // announced to the engine
  int64_t remaining_ = 0;             // of it, not yet read
  int32_t status_ = 0;
  std::string status_text_;  // 8-bit
  std::string mime_type_;    // 8-bit
  HeaderList headers_;       // none but for a request with a Range header
};

// What the handler serves for a path (8-bit, no "?"): a file (neither
// hidden nor system), a folder (hidden and system ones too), or nothing; a
// path with a wildcard of the search ("*", "<", ">", '"') as the search
// matches it.
enum class PathKind { kNothing, kFile, kFolder };
PathKind WhatPathNames(const std::string& path);
// The same through the wide calls.
PathKind WhatPathNames(const std::wstring& path);

// The one-line UTF-8 page with path, HTML-escaped, as heading and message below it.
std::string MessagePage(const std::string& path, const std::string& message,
                        UINT code_page = CP_ACP);

// Registers the handler's factory for every host of "local"; the result is not looked at.
void RegisterLocalSchemeHandlerFactory();

// Declares the local scheme to the engine: standard, local and display-isolated.
void AddLocalScheme(cef_scheme_registrar_t* registrar);
