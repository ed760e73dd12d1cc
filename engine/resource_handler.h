// The base of the resource handlers the viewer hands to the engine, the
// factory that makes one per request, and the records a handler works with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/cef_ref.h"

// Header names and values, in order; a name may come more than once.
using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// The request of one resource load.
class Request {
 public:
  explicit Request(CefPtr<cef_request_t> request) : request_(std::move(request)) {}
  std::wstring Url() const;
  // Its headers; none when the engine gives none.
  HeaderList Headers() const;

 private:
  CefPtr<cef_request_t> request_;
};

// The response a handler fills in.
class Response {
 public:
  explicit Response(CefPtr<cef_response_t> response) : response_(std::move(response)) {}
  void SetStatus(int status);
  void SetStatusText(const std::wstring& text);
  void SetMimeType(const std::wstring& mime_type);
  // Headers of the response besides its status and type.
  void SetHeaders(const HeaderList& headers);

 private:
  CefPtr<cef_response_t> response_;
};

// The engine's callback that lets a request go on.
class Callback {
 public:
  explicit Callback(CefPtr<cef_callback_t> callback) : callback_(std::move(callback)) {}
  void Cont();

 private:
  CefPtr<cef_callback_t> callback_;
};

// A resource handler. The engine calls it on its I/O thread; the thunks
// catch every exception and give the engine the operation's safe answer
// instead. It never redirects, sends no cookie and stores none, and a
// cancel needs nothing of it.
class ResourceHandler : public CefObject<cef_resource_handler_t> {
 public:
  ResourceHandler();

 protected:
  // True when the handler takes the request. Safe answer: false (the engine
  // then fails the request).
  virtual bool ProcessRequest(Request& request, Callback& callback) = 0;
  // Safe answer: the response as it stands, length 0.
  virtual void GetResponseHeaders(Response& response, int64_t& response_length) = 0;
  // True while the response goes on. Safe answer: false, 0 bytes.
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                            Callback& callback) = 0;

 private:
  static ResourceHandler* Self(cef_resource_handler_t* self);
  static int CEF_CALLBACK ProcessRequestThunk(cef_resource_handler_t* self,
                                              cef_request_t* request, cef_callback_t* callback);
  static void CEF_CALLBACK GetResponseHeadersThunk(cef_resource_handler_t* self,
                                                   cef_response_t* response,
                                                   int64* response_length,
                                                   cef_string_t* redirect_url);
  static int CEF_CALLBACK ReadResponseThunk(cef_resource_handler_t* self, void* data_out,
                                            int bytes_to_read, int* bytes_read,
                                            cef_callback_t* callback);
  static int CEF_CALLBACK NoCookieThunk(cef_resource_handler_t* self,
                                        const struct _cef_cookie_t* cookie);
  static void CEF_CALLBACK CancelThunk(cef_resource_handler_t* self);
};

// Makes a new handler for every request of a scheme, told whether the
// frame that asks is the publication's (FrameIsPublication).
class SchemeHandlerFactory : public CefObject<cef_scheme_handler_factory_t> {
 public:
  using Make = ResourceHandler* (*)(bool from_publication);
  explicit SchemeHandlerFactory(Make make);

 private:
  static cef_resource_handler_t* CEF_CALLBACK CreateThunk(cef_scheme_handler_factory_t* self,
                                                          cef_browser_t* browser,
                                                          cef_frame_t* frame,
                                                          const cef_string_t* scheme_name,
                                                          cef_request_t* request);
  Make make_;
};
