// The base of the resource handlers, when the code behind it throws: each
// thunk gives the engine its safe answer, nothing unwinds into the engine,
// and every record that came with a call goes back.
#include <gtest/gtest.h>

#include <new>

#include "base/errors.h"
#include "engine/resource_handler.h"
#include "tests/unit/fake_engine.h"

namespace {

class ThrowingHandler : public ResourceHandler {
 protected:
  bool ProcessRequest(Request&, Callback&) override { throw Exception(L"process_request"); }
  void GetResponseHeaders(Response&, int64_t& length) override {
    length = 99;
    throw std::bad_alloc();
  }
  bool ReadResponse(void*, int, int& bytes_read, Callback&) override {
    bytes_read = 5;
    throw 42;
  }
};

TEST(ThrowingCode, ResourceHandlerGivesSafeAnswers) {
  auto* handler = new ThrowingHandler();
  cef_resource_handler_t* h = handler->Record();
  fake::Request request(L"local://c/x");
  fake::Callback process_callback;
  EXPECT_EQ(h->process_request(h, request.Pass(), process_callback.Pass()), 0);

  fake::Response response;
  int64 length = -1;
  cef_string_t redirect = {nullptr, 0, nullptr};
  h->get_response_headers(h, response.Pass(), &length, &redirect);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(redirect.str, nullptr);

  fake::Callback read_callback;
  char buffer[16];
  int bytes_read = -1;
  EXPECT_EQ(h->read_response(h, buffer, sizeof buffer, &bytes_read, read_callback.Pass()), 0);
  EXPECT_EQ(bytes_read, 0);
  EXPECT_EQ(read_callback.facts.conts, 0);

  EXPECT_EQ(h->can_get_cookie(h, nullptr), 0);
  EXPECT_EQ(h->can_set_cookie(h, nullptr), 0);
  h->cancel(h);

  fake::ExpectAllReturned(request, "request");
  fake::ExpectAllReturned(process_callback, "process callback");
  fake::ExpectAllReturned(response, "response");
  fake::ExpectAllReturned(read_callback, "read callback");
  EXPECT_EQ(h->base.release(&h->base), 1) << "not destroyed by its last reference";
}

TEST(ThrowingCode, FactoryMakesNoHandler) {
  auto* factory = new SchemeHandlerFactory([](bool) -> ResourceHandler* { throw std::bad_alloc(); });
  cef_scheme_handler_factory_t* f = factory->Record();
  fake::Browser browser;
  fake::Frame frame;
  fake::Request request(L"local://c/x");
  const cef_string_t scheme = {const_cast<wchar_t*>(L"local"), 5, nullptr};
  EXPECT_EQ(f->create(f, browser.Pass(), frame.Pass(), &scheme, request.Pass()), nullptr);
  fake::ExpectAllReturned(browser, "browser");
  fake::ExpectAllReturned(frame, "frame");
  fake::ExpectAllReturned(request, "request");
  EXPECT_EQ(f->base.release(&f->base), 1);
}

}  // namespace
