/*
 * Pins down the text and the decisions of the HTTP helpers without opening a socket. Routing and
 * client addresses are checked through tables of cases, each row holding an input and its exact
 * result. The header tests compare whole strings, so a change in field order, spacing or line ends
 * shows up as a failure.
 */
#include "http_wire.h"

#include <gtest/gtest.h>

namespace tovra::server {
namespace {

namespace http = boost::beast::http;

TEST(HttpWire, RoutesEachListenerToItsOwnPaths) {
  struct Case {
    const char* path;
    http::verb method;
    bool admin;
    Route route;
  };
  // The rows cover a right path with the wrong method, each listener asked for the other's paths,
  // and "/api/", which must not match because paths are compared whole.
  const Case cases[] = {
      {"/api", http::verb::post, false, Route::kApi},         {"/api", http::verb::get, false, Route::kUsePost},
      {"/api/", http::verb::post, false, Route::kNotFound},   {"/healthz", http::verb::get, false, Route::kNotFound},
      {"/metrics", http::verb::get, false, Route::kNotFound}, {"/healthz", http::verb::get, true, Route::kHealth},
      {"/metrics", http::verb::get, true, Route::kMetrics},   {"/metrics", http::verb::post, true, Route::kUseGet},
      {"/api", http::verb::post, true, Route::kNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RouteFor(c.path, c.method, c.admin), c.route) << c.path << (c.admin ? " (admin)" : "");
  }
}

TEST(HttpWire, TheForwardedClientIsTheLastEntryOfTheLastHeader) {
  struct Case {
    std::vector<const char*> headers;
    const char* client;
  };
  // The third row has two headers and a trailing space: the first header is passed over, then
  // "forged" is cut at the comma and the blanks are trimmed. The last row sends no header at all.
  const Case cases[] = {
      {{"203.0.113.9"}, "203.0.113.9"},
      {{"10.0.0.1, 203.0.113.9"}, "203.0.113.9"},
      {{"1.1.1.1", "forged, 198.51.100.7 "}, "198.51.100.7"},
      {{"2001:db8::1"}, "2001:db8::1"},
      {{"203.0.113.9, not-an-address"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    Request req;
    // insert keeps fields of the same name side by side, where set would leave only the last and
    // the two-header row would test nothing.
    for (const char* h : c.headers) req.insert("X-Forwarded-For", h);
    EXPECT_EQ(ForwardedClient(req), c.client) << (c.headers.empty() ? "none" : c.headers.back());
  }
}

TEST(HttpWire, TheHeadFollowsTheVersionAndTheKeepAliveChoice) {
  Response res = TextResponse(http::status::service_unavailable, 11, "room store unavailable\n");
  res.set(http::field::retry_after, "1");
  // The length 23 is the 22 visible characters of the text plus its newline.
  EXPECT_EQ(Head(res, false),
            "HTTP/1.1 503 Service Unavailable\r\nServer: tovra-room\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Retry-After: 1\r\nContent-Length: 23\r\nConnection: close\r\n\r\n");
  Response old{http::status::ok, 10};
  EXPECT_EQ(Head(old, true),
            "HTTP/1.0 200 OK\r\nServer: tovra-room\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: 0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(Head(old, false).find("Connection"), std::string::npos) << "HTTP/1.0 closes by default";
}

TEST(HttpWire, LoggedPathsAreShortAndPrintable) {
  EXPECT_EQ(LoggablePath("/api"), "/api");
  // The space, the escape byte and 0xE4 each become one "?", while "[2J" is printable and stays.
  EXPECT_EQ(LoggablePath("/a b\x1b[2J\xe4"), "/a?b?[2J?");
  EXPECT_EQ(LoggablePath(std::string(70, 'x')), std::string(64, 'x') + "...");
}

}  // namespace
}  // namespace tovra::server
