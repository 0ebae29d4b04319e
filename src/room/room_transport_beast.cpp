/*
 * Posts one encoded request to the room server with Boost.Beast and returns the body of a 200
 * answer; other outcomes throw. A call checks the URL, resolves the host, connects, does the TLS
 * handshake if the URL is secure, and then lets Exchange write the request and read the answer.
 * Each call has its own io_context and connection, so calls share no state. The caller blocks
 * throughout, but the steps are asynchronous inside so that each can have a time limit.
 */
#include "room/room_transport_beast.h"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>

#include "common/text_convert.h"
#include "room/room_transport.h"
#include "room/room_url.h"

namespace tovra {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using ErrorCode = boost::system::error_code;

[[noreturn]] void Fail(const char* message) {
  throw std::runtime_error(message);
}

// Runs one asynchronous step to completion on a private io_context; the
// stream's own expiry turns a stalled step into an error.
template <typename Start>
ErrorCode Await(net::io_context& ioc, Start start) {
  // Stays an error unless the handler runs, so a step that never completes cannot pass for
  // success.
  ErrorCode result = net::error::would_block;
  start([&result](ErrorCode ec, auto&&...) { result = ec; });
  // The previous run left the context stopped; without a restart, run would return at once and the
  // step would not happen.
  ioc.restart();
  ioc.run();
  return result;
}

// `stream` carries the HTTP data and `tcpLayer` the time limit; for plain http both are the same
// object.
template <typename Stream>
std::vector<uint8_t> Exchange(net::io_context& ioc, Stream& stream, beast::tcp_stream& tcpLayer,
                              const http::request<http::vector_body<uint8_t>>& request) {
  tcpLayer.expires_after(std::chrono::milliseconds(kSendTimeoutMs));
  if (Await(ioc, [&](auto done) { http::async_write(stream, request, done); })) Fail(kConnectionLost);

  beast::flat_buffer buffer(kReadChunkBytes);
  http::response_parser<http::vector_body<uint8_t>> parser;
  // The cap is enforced below, after the status, as the platform transport does.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  tcpLayer.expires_after(std::chrono::milliseconds(kReceiveTimeoutMs));
  if (Await(ioc, [&](auto done) { http::async_read_header(stream, buffer, parser, done); })) Fail(kConnectionLost);
  if (parser.get().result_int() != 200) Fail(kServerUnavailable);
  // Rejects an announced length above 524288 bytes before any more of the body is read. Answers
  // without a length are caught in the loop.
  if (parser.content_length() && *parser.content_length() > kResponseBodyLimit) Fail(kResponseTooLarge);

  while (!parser.is_done()) {
    // Renewed for each read, so the 5000 ms limit a stall and not the whole download.
    tcpLayer.expires_after(std::chrono::milliseconds(kReceiveTimeoutMs));
    const ErrorCode ec = Await(ioc, [&](auto done) { http::async_read_some(stream, buffer, parser, done); });
    if (ec == http::error::end_of_stream || ec == net::error::eof) {
      if (parser.is_done()) break;
      Fail(kReadFailed);
    }
    if (ec) Fail(kReadFailed);
    if (parser.get().body().size() > kResponseBodyLimit) Fail(kResponseTooLarge);
  }
  return std::move(parser.get().body());
}

}  // namespace

std::vector<uint8_t> PostRoomRequestBeast(const std::wstring& serverUrl, const std::vector<uint8_t>& body,
                                          const BeastTransportOptions& options) {
  const std::optional<RoomUrl> url = SplitRoomUrl(serverUrl);
  if (!url) Fail(kUrlInvalid);
  // Checked before any network traffic, so a request for another host never leaves in the clear.
  if (!url->secure && !PlainHttpAllowed(url->host)) Fail(kHttpsRequired);
  const std::string host = WideToUtf8(url->host);

  net::io_context ioc;
  tcp::resolver resolver(ioc);
  tcp::resolver::results_type endpoints;
  ErrorCode resolveError = net::error::would_block;
  resolver.async_resolve(host, std::to_string(url->port), [&](ErrorCode ec, tcp::resolver::results_type r) {
    resolveError = ec;
    endpoints = std::move(r);
  });
  // The resolver has no expiry of its own, so the time limit is put on the context instead.
  ioc.run_for(std::chrono::milliseconds(kResolveTimeoutMs));
  // No result yet means the time ran out. The handler writes to locals of this function, so it is
  // cancelled and then run to its end before they go out of scope.
  if (resolveError == net::error::would_block) {
    resolver.cancel();
    ioc.restart();
    ioc.run();
  }
  if (resolveError) Fail(kConnectionLost);

  http::request<http::vector_body<uint8_t>> request{http::verb::post, WideToUtf8(url->path), 11};
  request.set(http::field::host, host);
  request.set(http::field::user_agent, WideToUtf8(kRoomUserAgent));
  request.set(http::field::content_type, "application/octet-stream");
  request.body() = body;
  // Sets the Content-Length from the body, so it must come after the body is assigned.
  request.prepare_payload();

  beast::tcp_stream tcpStream(ioc);
  tcpStream.expires_after(std::chrono::milliseconds(kConnectTimeoutMs));
  if (Await(ioc, [&](auto done) { tcpStream.async_connect(endpoints, done); })) Fail(kConnectionLost);
  if (!url->secure) {
    std::vector<uint8_t> out = Exchange(ioc, tcpStream, tcpStream, request);
    ErrorCode ignored;
    tcpStream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return out;
  }

  ssl::context context(ssl::context::tls_client);
  context.set_default_verify_paths();
  // Adds to the system's certificate authorities and does not replace them.
  if (!options.caFile.empty()) context.load_verify_file(options.caFile);
  context.set_verify_mode(ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> tlsStream(std::move(tcpStream), context);
  // verify_peer alone would accept a valid certificate issued for a different host; this also
  // compares the name.
  tlsStream.set_verify_callback(ssl::host_name_verification(host));
  // Sends the host name in the handshake, so that a server with several names can choose the right
  // certificate.
  SSL_set_tlsext_host_name(tlsStream.native_handle(), host.c_str());
  beast::tcp_stream& layer = beast::get_lowest_layer(tlsStream);
  // From here on the socket is reached through `layer`, since `tcpStream` has been moved from. The
  // handshake gets a fresh 3000 ms.
  layer.expires_after(std::chrono::milliseconds(kConnectTimeoutMs));
  if (Await(ioc, [&](auto done) { tlsStream.async_handshake(ssl::stream_base::client, done); })) Fail(kConnectionLost);
  std::vector<uint8_t> out = Exchange(ioc, tlsStream, layer, request);
  // The answer is already complete, so an error while closing must not turn it into a failure.
  ErrorCode ignored;
  layer.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return out;
}

}  // namespace tovra
