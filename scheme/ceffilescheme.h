// The resource handler of the local scheme: a file's bytes, a folder's index
// page, or a short not-found page, for any path on the local drives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/handlers.h"
#include "scheme/streams.h"

// One request of the local scheme, made by the factory and kept alive by the
// engine's references. Works on the engine's I/O thread and shares nothing.
class TFileScheme : public TCefResourceHandlerOwn {
 public:
  // The factory's four arguments; the handler keeps none of them.
  TFileScheme(cef_browser_t* browser, cef_frame_t* frame, const std::wstring& scheme_name,
              cef_request_t* request);

  // Makes Path end with a backslash and Stream the folder's index page, at position 0.
  void WriteDirectoryListing();

  std::string Path;                 // 8-bit, cut at the first "?"
  std::unique_ptr<TStream> Stream;  // the body; none before process_request
  int32_t Status = 0;
  std::string StatusText;  // 8-bit
  std::string MimeType;    // 8-bit

 protected:
  bool ProcessRequest(ICefRequest& request, ICefCallback& callback) override;
  void GetResponseHeaders(ICefResponse& response, int64_t& response_length,
                          std::wstring& redirect_url) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                    ICefCallback& callback) override;

 private:
  void Prepare(const std::wstring& url);
  void AnswerPage(int32_t status, const char* status_text, const char* message);
  void AnswerInternalError() noexcept;
};

// path's MIME type by its extension in HKEY_CLASSES_ROOT; throws for a non-string value.
std::string LookUpMimeType(const std::string& path, UINT code_page = CP_ACP);

// The one-line UTF-8 page with path, HTML-escaped, as heading and message below it.
std::string MessagePage(const std::string& path, const std::string& message,
                        UINT code_page = CP_ACP);

// Registers the TFileScheme factory for every host of "local"; the result is not looked at.
void RegisterLocalSchemeHandlerFactory();

// Declares the local scheme to the engine: standard, local, not display-isolated.
void AddLocalScheme(cef_scheme_registrar_t* registrar);
