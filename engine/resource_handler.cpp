#include "engine/resource_handler.h"

#include "engine/cef_string.h"

std::wstring Request::Url() const {
  if (!request_ || request_->get_url == nullptr) return std::wstring();
  return TakeUserFreeString(request_->get_url(request_.get()));
}

void Response::SetStatus(int status) { response_->set_status(response_.get(), status); }

void Response::SetStatusText(const std::wstring& text) {
  const cef_string_t s = CefStringView(text);
  response_->set_status_text(response_.get(), &s);
}

void Response::SetMimeType(const std::wstring& mime_type) {
  const cef_string_t s = CefStringView(mime_type);
  response_->set_mime_type(response_.get(), &s);
}

void Callback::Cont() {
  if (callback_) callback_->cont(callback_.get());
}

ResourceHandler::ResourceHandler() {
  cef_resource_handler_t* h = Record();
  h->process_request = &ProcessRequestThunk;
  h->get_response_headers = &GetResponseHeadersThunk;
  h->read_response = &ReadResponseThunk;
  h->can_get_cookie = &NoCookieThunk;
  h->can_set_cookie = &NoCookieThunk;
  h->cancel = &CancelThunk;
}

ResourceHandler* ResourceHandler::Self(cef_resource_handler_t* self) {
  return static_cast<ResourceHandler*>(From(self));
}

// Each thunk adopts the records that came with its arguments first, so that
// they are released on every path, also when the handler throws.
int CEF_CALLBACK ResourceHandler::ProcessRequestThunk(cef_resource_handler_t* self,
                                                      cef_request_t* request,
                                                      cef_callback_t* callback) {
  Request req(CefPtr<cef_request_t>::Adopt(request));
  Callback cb(CefPtr<cef_callback_t>::Adopt(callback));
  return GuardCallback(0, [&] { return Self(self)->ProcessRequest(req, cb) ? 1 : 0; });
}

void CEF_CALLBACK ResourceHandler::GetResponseHeadersThunk(cef_resource_handler_t* self,
                                                           cef_response_t* response,
                                                           int64* response_length,
                                                           cef_string_t*) {
  Response resp(CefPtr<cef_response_t>::Adopt(response));
  if (response_length != nullptr) *response_length = 0;
  GuardCallback([&] {
    int64_t length = 0;
    Self(self)->GetResponseHeaders(resp, length);
    if (response_length != nullptr) *response_length = length;
  });
}

int CEF_CALLBACK ResourceHandler::ReadResponseThunk(cef_resource_handler_t* self, void* data_out,
                                                    int bytes_to_read, int* bytes_read,
                                                    cef_callback_t* callback) {
  Callback cb(CefPtr<cef_callback_t>::Adopt(callback));
  if (bytes_read != nullptr) *bytes_read = 0;
  return GuardCallback(0, [&] {
    int n = 0;
    const bool more = Self(self)->ReadResponse(data_out, bytes_to_read, n, cb);
    if (bytes_read != nullptr) *bytes_read = n;
    return more ? 1 : 0;
  });
}

int CEF_CALLBACK ResourceHandler::NoCookieThunk(cef_resource_handler_t*,
                                                const struct _cef_cookie_t*) {
  return 0;
}

void CEF_CALLBACK ResourceHandler::CancelThunk(cef_resource_handler_t*) {}

SchemeHandlerFactory::SchemeHandlerFactory(Make make) : make_(make) {
  Record()->create = &CreateThunk;
}

cef_resource_handler_t* CEF_CALLBACK SchemeHandlerFactory::CreateThunk(
    cef_scheme_handler_factory_t* self, cef_browser_t* browser, cef_frame_t* frame,
    const cef_string_t*, cef_request_t* request) {
  // The handler needs none of them: each is released at once.
  ReleaseRecord(browser);
  ReleaseRecord(frame);
  ReleaseRecord(request);
  return GuardCallback(static_cast<cef_resource_handler_t*>(nullptr), [&] {
    ResourceHandler* handler = static_cast<SchemeHandlerFactory*>(From(self))->make_();
    // The new handler's first reference goes to the engine.
    return handler != nullptr ? handler->Record() : nullptr;
  });
}
