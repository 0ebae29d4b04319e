/*
 * Turns requests into decisions and answers into text, with no socket and no state kept between
 * calls. RouteFor, ForwardedClient and LoggablePath read the request side and report bad input
 * through their result. An answer starts as a Response, gathers extra header lines through set,
 * and is serialized by Head up to the blank line. The body is not part of that text; only its size
 * is read.
 */
#include "http_wire.h"

#include <boost/asio/ip/address.hpp>

namespace tovra::server {

namespace http = boost::beast::http;

// Appends a finished line, so setting the same field twice sends two lines instead of replacing
// the first.
void Response::set(http::field field, std::string_view value) {
  const boost::beast::string_view name = http::to_string(field);
  fields.append(name.data(), name.size()).append(": ").append(value.data(), value.size()).append("\r\n");
}

Response TextResponse(http::status status, unsigned version, std::string_view text) {
  Response res{status, version};
  res.contentType = "text/plain; charset=utf-8";
  res.body.bytes.assign(text.begin(), text.end());
  return res;
}

std::string Head(const Response& res, bool keepAlive) {
  const boost::beast::string_view reason = http::obsolete_reason(res.status);
  std::string head;
  head.reserve(160 + res.fields.size());
  head.append(res.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ").append(std::to_string(res.result_int())).append(" ");
  head.append(reason.data(), reason.size()).append("\r\nServer: tovra-room\r\nContent-Type: ");
  head.append(res.contentType).append("\r\n").append(res.fields);
  // The length is taken from the body as it is now, so the body must be complete before Head is
  // called.
  head.append("Content-Length: ").append(std::to_string(res.body.Size())).append("\r\n");
  // Only a departure from the version's default is spelled out: 1.0 closes and later versions
  // persist unless told otherwise.
  if (res.version == 10 && keepAlive) head.append("Connection: keep-alive\r\n");
  if (res.version != 10 && !keepAlive) head.append("Connection: close\r\n");
  return head.append("\r\n");
}

std::string ForwardedClient(const Request& req) {
  std::string_view last;
  for (auto range = req.equal_range("X-Forwarded-For"); range.first != range.second; ++range.first) {
    last = std::string_view(range.first->value().data(), range.first->value().size());
  }
  const size_t comma = last.rfind(',');
  if (comma != std::string_view::npos) last.remove_prefix(comma + 1);
  while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
  while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(std::string(last), ec);
  // Printing the parsed address gives differing spellings one form: "2001:DB8:0::1" comes back as
  // "2001:db8::1".
  return ec ? std::string() : address.to_string();
}

std::string LoggablePath(std::string_view path) {
  std::string out;
  // Bytes from 0x80 up fail one bound or the other, whether char is signed or not; a space (0x20)
  // is replaced too.
  for (char c : path.substr(0, 64)) out.push_back(c >= 0x21 && c < 0x7F ? c : '?');
  if (path.size() > 64) out += "...";
  return out;
}

Route RouteFor(std::string_view path, http::verb method, bool admin) {
  // The path is judged before the method, so an unknown path is kNotFound whatever the method.
  if (admin) {
    if (path != "/healthz" && path != "/metrics") return Route::kNotFound;
    if (method != http::verb::get) return Route::kUseGet;
    return path == "/healthz" ? Route::kHealth : Route::kMetrics;
  }
  if (path != "/api") return Route::kNotFound;
  return method == http::verb::post ? Route::kApi : Route::kUsePost;
}

}  // namespace tovra::server
