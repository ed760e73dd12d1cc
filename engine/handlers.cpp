#include "engine/handlers.h"

std::wstring ICefRequest::GetUrl() const {
  if (!request_ || request_->get_url == nullptr) return std::wstring();
  return TakeUserFreeString(request_->get_url(request_.get()));
}

void ICefResponse::SetStatus(int status) {
  response_->set_status(response_.get(), status);
}

void ICefResponse::SetStatusText(const std::wstring& text) {
  cef_string_t s = CefStringView(text);
  response_->set_status_text(response_.get(), &s);
}

void ICefResponse::SetMimeType(const std::wstring& mime_type) {
  cef_string_t s = CefStringView(mime_type);
  response_->set_mime_type(response_.get(), &s);
}

void ICefCallback::Cont() {
  if (callback_) callback_->cont(callback_.get());
}

TCefResourceHandlerOwn::TCefResourceHandlerOwn() {
  cef_resource_handler_t* h = Record();
  h->process_request = &ProcessRequestThunk;
  h->get_response_headers = &GetResponseHeadersThunk;
  h->read_response = &ReadResponseThunk;
  h->can_get_cookie = &CanGetCookieThunk;
  h->can_set_cookie = &CanSetCookieThunk;
  h->cancel = &CancelThunk;
}

TCefResourceHandlerOwn* TCefResourceHandlerOwn::Self(
    cef_resource_handler_t* self) {
  return static_cast<TCefResourceHandlerOwn*>(From(self));
}

int CEF_CALLBACK TCefResourceHandlerOwn::ProcessRequestThunk(
    cef_resource_handler_t* self, cef_request_t* request,
    cef_callback_t* callback) {
  // The wrappers take over the references that came with the arguments, so
  // they are released on every path.
  ICefRequest req(CefPtr<cef_request_t>::Adopt(request));
  ICefCallback cb(CefPtr<cef_callback_t>::Adopt(callback));
  return GuardCallback(0, [&] {
    return Self(self)->ProcessRequest(req, cb) ? 1 : 0;
  });
}

void CEF_CALLBACK TCefResourceHandlerOwn::GetResponseHeadersThunk(
    cef_resource_handler_t* self, cef_response_t* response,
    int64* response_length, cef_string_t* redirect_url) {
  ICefResponse resp(CefPtr<cef_response_t>::Adopt(response));
  GuardCallback([&] {
    int64_t length = 0;
    std::wstring redirect;
    Self(self)->GetResponseHeaders(resp, length, redirect);
    if (response_length != nullptr) *response_length = length;
    // No handler of ours redirects; the engine's string stays as it is.
    (void)redirect_url;
  });
}

int CEF_CALLBACK TCefResourceHandlerOwn::ReadResponseThunk(
    cef_resource_handler_t* self, void* data_out, int bytes_to_read,
    int* bytes_read, cef_callback_t* callback) {
  ICefCallback cb(CefPtr<cef_callback_t>::Adopt(callback));
  if (bytes_read != nullptr) *bytes_read = 0;
  return GuardCallback(0, [&] {
    int n = 0;
    bool more = Self(self)->ReadResponse(data_out, bytes_to_read, n, cb);
    if (bytes_read != nullptr) *bytes_read = n;
    return more ? 1 : 0;
  });
}

int CEF_CALLBACK TCefResourceHandlerOwn::CanGetCookieThunk(
    cef_resource_handler_t* self, const struct _cef_cookie_t*) {
  return GuardCallback(0, [&] { return Self(self)->CanGetCookie() ? 1 : 0; });
}

int CEF_CALLBACK TCefResourceHandlerOwn::CanSetCookieThunk(
    cef_resource_handler_t* self, const struct _cef_cookie_t*) {
  return GuardCallback(0, [&] { return Self(self)->CanSetCookie() ? 1 : 0; });
}

void CEF_CALLBACK TCefResourceHandlerOwn::CancelThunk(
    cef_resource_handler_t* self) {
  GuardCallback([&] { Self(self)->Cancel(); });
}

TCefSchemeHandlerFactoryOwn::TCefSchemeHandlerFactoryOwn(Create create)
    : create_(std::move(create)) {
  Record()->create = &CreateThunk;
}

cef_resource_handler_t* CEF_CALLBACK TCefSchemeHandlerFactoryOwn::CreateThunk(
    cef_scheme_handler_factory_t* self, cef_browser_t* browser,
    cef_frame_t* frame, const cef_string_t* scheme_name,
    cef_request_t* request) {
  CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
  CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
  CefPtr<cef_request_t> r = CefPtr<cef_request_t>::Adopt(request);
  return GuardCallback(static_cast<cef_resource_handler_t*>(nullptr), [&] {
    auto* factory = static_cast<TCefSchemeHandlerFactoryOwn*>(From(self));
    TCefResourceHandlerOwn* handler = factory->create_(
        b.get(), f.get(), CefStringToWide(scheme_name), r.get());
    // The new handler's first reference goes to the engine.
    return handler != nullptr ? handler->Record() : nullptr;
  });
}
