#include "engine/resource_handler.h"

#include "engine/cef_string.h"
#include "engine/frame_chain.h"
#include "engine/loader.h"
#include "engine/thread_check.h"

namespace {

// A string multimap of the engine's, freed with its owner.
class HeaderMap {
 public:
  HeaderMap() : map_(Cef().multimap_alloc()) {}
  ~HeaderMap() { Cef().multimap_free(map_); }
  HeaderMap(const HeaderMap&) = delete;
  HeaderMap& operator=(const HeaderMap&) = delete;
  cef_string_multimap_t get() const { return map_; }

 private:
  cef_string_multimap_t map_;
};

// The text of a string the engine filled in for us, which it then clears.
std::wstring TakeString(cef_string_t& s) {
  std::wstring text = CefStringToWide(&s);
  Cef().string_clear(&s);
  return text;
}

}  // namespace

std::wstring Request::Url() const {
  if (!request_) return std::wstring();
  return TakeUserFreeString(request_->get_url(request_.get()));
}

HeaderList Request::Headers() const {
  HeaderList headers;
  const CefApi& cef = Cef();
  if (!request_) return headers;
  HeaderMap map;
  request_->get_header_map(request_.get(), map.get());
  const int count = cef.multimap_size(map.get());
  for (int i = 0; i < count; ++i) {
    cef_string_t key = {nullptr, 0, nullptr};
    cef_string_t value = {nullptr, 0, nullptr};
    const bool got_key = cef.multimap_key(map.get(), i, &key) != 0;
    const bool got_value = cef.multimap_value(map.get(), i, &value) != 0;
    std::wstring name = TakeString(key);
    std::wstring text = TakeString(value);
    if (got_key && got_value) headers.emplace_back(std::move(name), std::move(text));
  }
  return headers;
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

void Response::SetHeaders(const HeaderList& headers) {
  HeaderMap map;
  for (const auto& [name, value] : headers) {
    const cef_string_t key = CefStringView(name);
    const cef_string_t text = CefStringView(value);
    Cef().multimap_append(map.get(), &key, &text);
  }
  response_->set_header_map(response_.get(), map.get());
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
  ExpectThread(TID_IO, "ProcessRequestThunk");
  Request req(CefPtr<cef_request_t>::Adopt(request));
  Callback cb(CefPtr<cef_callback_t>::Adopt(callback));
  return GuardCallback(0, [&] { return Self(self)->ProcessRequest(req, cb) ? 1 : 0; });
}

void CEF_CALLBACK ResourceHandler::GetResponseHeadersThunk(cef_resource_handler_t* self,
                                                           cef_response_t* response,
                                                           int64* response_length,
                                                           cef_string_t*) {
  ExpectThread(TID_IO, "GetResponseHeadersThunk");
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
  ExpectThread(TID_IO, "ReadResponseThunk");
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
  ExpectThread(TID_IO, "CreateThunk");
  // The handler needs none of them; the frame is asked who it is first, and
  // released on every path.
  ReleaseRecord(browser);
  CefPtr<cef_frame_t> held_frame = CefPtr<cef_frame_t>::Adopt(frame);
  ReleaseRecord(request);
  return GuardCallback(static_cast<cef_resource_handler_t*>(nullptr), [&] {
    const bool from_publication = FrameIsPublication(held_frame.get());
    held_frame.reset();
    ResourceHandler* handler =
        static_cast<SchemeHandlerFactory*>(From(self))->make_(from_publication);
    // The new handler's first reference goes to the engine.
    return handler != nullptr ? handler->Record() : nullptr;
  });
}
