#pragma once

// What tovra-room reads and writes of HTTP besides Beast's parser: the
// routing, the answer's status line and header, the client address a proxy
// forwarded, and the request path as the log may show it.
#include <boost/beast/http.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "room/room_wire.h"
#include "room_store.h"

namespace tovra::server {

using Request = boost::beast::http::request<boost::beast::http::vector_body<uint8_t>>;

// An answer as it goes out. The body stays in pieces: a full member list
// points into the stored states instead of copying 330 KB per answer.
struct Response {
  Response(boost::beast::http::status s, unsigned v) : status(s), version(v) {}
  void set(boost::beast::http::field field, std::string_view value);
  unsigned result_int() const { return static_cast<unsigned>(status); }

  boost::beast::http::status status;
  unsigned version;
  std::string contentType = "application/octet-stream";
  std::string fields;  // further "Name: value" lines
  SplicedResponse body;
  std::vector<EncodedState> states;  // what the body's splices point into
};

Response TextResponse(boost::beast::http::status status, unsigned version, std::string_view text);

// The status line and header, as Beast would write them for this keep-alive choice.
std::string Head(const Response& res, bool keepAlive);

// The address our proxy saw: the last entry of the last X-Forwarded-For
// header is the one it appended; anything before it is the client's own word.
// Empty when that entry is no address.
std::string ForwardedClient(const Request& req);

// Request paths reach the log: at most 64 printable characters, then "...".
std::string LoggablePath(std::string_view path);

// What a request is for. The public listener serves the rooms, the admin
// listener the health check and the metrics, and neither serves the other's.
enum class Route { kApi, kHealth, kMetrics, kNotFound, kUsePost, kUseGet };
Route RouteFor(std::string_view path, boost::beast::http::verb method, bool admin);

}  // namespace tovra::server
