// Bases for the resource handlers and scheme handler factories that the
// viewer hands to the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/cef_ref.h"
#include "engine/cef_string.h"

// The request of one resource load, as the engine hands it to a handler.
class ICefRequest {
 public:
  explicit ICefRequest(CefPtr<cef_request_t> request)
      : request_(std::move(request)) {}
  std::wstring GetUrl() const;

 private:
  CefPtr<cef_request_t> request_;
};

// The response a handler fills in.
class ICefResponse {
 public:
  explicit ICefResponse(CefPtr<cef_response_t> response)
      : response_(std::move(response)) {}
  void SetStatus(int status);
  void SetStatusText(const std::wstring& text);
  void SetMimeType(const std::wstring& mime_type);

 private:
  CefPtr<cef_response_t> response_;
};

// The engine's callback that lets a request go on.
class ICefCallback {
 public:
  explicit ICefCallback(CefPtr<cef_callback_t> callback)
      : callback_(std::move(callback)) {}
  void Cont();

 private:
  CefPtr<cef_callback_t> callback_;
};

// Base of resource handlers. The engine calls the handler on its I/O thread;
// the thunks catch every exception and give the engine the operation's safe
// answer instead (see each operation).
class TCefResourceHandlerOwn : public CefOwn<cef_resource_handler_t> {
 public:
  TCefResourceHandlerOwn();

 protected:
  // True when the handler takes the request. Safe answer: false (the engine
  // then fails the request).
  virtual bool ProcessRequest(ICefRequest& request, ICefCallback& callback) = 0;
  // Safe answer: the response as it stands, length 0.
  virtual void GetResponseHeaders(ICefResponse& response,
                                  int64_t& response_length,
                                  std::wstring& redirect_url) = 0;
  // True while the response goes on. Safe answer: false, 0 bytes.
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                            ICefCallback& callback) = 0;
  // No cookie goes out with a request, and none is stored.
  virtual bool CanGetCookie() { return false; }
  virtual bool CanSetCookie() { return false; }
  virtual void Cancel() {}

 private:
  static TCefResourceHandlerOwn* Self(cef_resource_handler_t* self);
  static int CEF_CALLBACK ProcessRequestThunk(cef_resource_handler_t* self,
                                              cef_request_t* request,
                                              cef_callback_t* callback);
  static void CEF_CALLBACK GetResponseHeadersThunk(cef_resource_handler_t* self,
                                                   cef_response_t* response,
                                                   int64* response_length,
                                                   cef_string_t* redirect_url);
  static int CEF_CALLBACK ReadResponseThunk(cef_resource_handler_t* self,
                                            void* data_out, int bytes_to_read,
                                            int* bytes_read,
                                            cef_callback_t* callback);
  static int CEF_CALLBACK CanGetCookieThunk(cef_resource_handler_t* self,
                                            const struct _cef_cookie_t*);
  static int CEF_CALLBACK CanSetCookieThunk(cef_resource_handler_t* self,
                                            const struct _cef_cookie_t*);
  static void CEF_CALLBACK CancelThunk(cef_resource_handler_t* self);
};

// Makes one new handler per request. The constructor function receives the
// browser, the frame, the scheme name and the request; the factory releases
// the engine's references to them once the handler exists.
class TCefSchemeHandlerFactoryOwn
    : public CefOwn<cef_scheme_handler_factory_t> {
 public:
  using Create = std::function<TCefResourceHandlerOwn*(
      cef_browser_t* browser, cef_frame_t* frame,
      const std::wstring& scheme_name, cef_request_t* request)>;
  explicit TCefSchemeHandlerFactoryOwn(Create create);

 private:
  static cef_resource_handler_t* CEF_CALLBACK CreateThunk(
      cef_scheme_handler_factory_t* self, cef_browser_t* browser,
      cef_frame_t* frame, const cef_string_t* scheme_name,
      cef_request_t* request);
  Create create_;
};

// A factory for handler class T, constructed from the four arguments.
template <typename T>
OwnPtr<TCefSchemeHandlerFactoryOwn> MakeSchemeHandlerFactory() {
  return OwnPtr<TCefSchemeHandlerFactoryOwn>::Adopt(
      new TCefSchemeHandlerFactoryOwn(
          [](cef_browser_t* browser, cef_frame_t* frame,
             const std::wstring& scheme_name,
             cef_request_t* request) -> TCefResourceHandlerOwn* {
            return new T(browser, frame, scheme_name, request);
          }));
}
