#include "http_server.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "room/room_wire.h"
#include "room_store.h"

namespace tovra::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using ErrorCode = boost::system::error_code;
using Clock = std::chrono::steady_clock;

// A little over the largest request that can decode, so a valid request is never cut.
constexpr size_t kRequestBodyCap = 72 * 1024;
constexpr unsigned kHeaderCap = 8 * 1024;

struct RoomHttpServer::Impl {
  Impl(const ServerOptions& o, RoomStore& s)
      : options(o), store(s), acceptor(ioc), sweepTimer(ioc), retryTimer(ioc), signals(ioc) {}
  // io_context outlives the I/O objects, and everything a session touches
  // (the counter, the TLS context) outlives the io_context, whose destruction
  // releases the sessions still held by pending handlers.

  uint64_t NowMs() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  }
  void Accept();
  void ScheduleSweep();

  ServerOptions options;
  RoomStore& store;
  std::atomic<size_t> connections{0};
  Clock::time_point started = Clock::now();
  std::optional<ssl::context> tls;
  net::io_context ioc;
  tcp::acceptor acceptor;
  net::steady_timer sweepTimer;
  net::steady_timer retryTimer;
  net::signal_set signals;
};

namespace {

using Request = http::request<http::vector_body<uint8_t>>;
using Response = http::response<http::vector_body<uint8_t>>;

// Request paths reach the log; keep them short and printable.
std::string LoggablePath(std::string_view path) {
  std::string out;
  for (char c : path.substr(0, 64)) out.push_back(c >= 0x21 && c < 0x7F ? c : '?');
  if (path.size() > 64) out += "...";
  return out;
}

Response TextResponse(http::status status, unsigned version, std::string_view text) {
  Response res{status, version};
  res.set(http::field::server, "tovra-room");
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body().assign(text.begin(), text.end());
  res.prepare_payload();
  return res;
}

// One connection. Derived gives Stream() and Close() for plain or TLS.
template <typename Derived>
class Session {
 public:
  Session(RoomHttpServer::Impl& server, std::string peer) : server_(server), peer_(std::move(peer)) {}
  ~Session() { server_.connections.fetch_sub(1); }

 protected:
  Derived& Self() { return static_cast<Derived&>(*this); }
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(Self().Stream()); }

  void DoRead() {
    parser_.emplace();
    parser_->body_limit(kRequestBodyCap);
    parser_->header_limit(kHeaderCap);
    Lowest().expires_after(server_.options.readTimeout);
    http::async_read(Self().Stream(), buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnRead, Self().shared_from_this()));
  }

  void OnRead(ErrorCode ec, size_t) {
    if (ec == http::error::end_of_stream) return Self().Close();
    if (ec == http::error::body_limit) {
      return Send(TextResponse(http::status::payload_too_large, 11, "request too large\n"), true, "-", 0, 0);
    }
    if (ec && ec.category() == http::make_error_code(http::error::bad_method).category()) {
      return Send(TextResponse(http::status::bad_request, 11, "bad request\n"), true, "-", 0, 0);
    }
    // Timeouts, resets and a client gone mid-request: nothing to answer.
    if (ec) return;
    Handle(parser_->release());
  }

  void Handle(Request req) {
    const Clock::time_point t0 = Clock::now();
    const std::string_view target(req.target().data(), req.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    const bool close = !req.keep_alive();
    const std::string_view method(req.method_string().data(), req.method_string().size());
    if (path != "/api") {
      Response res = TextResponse(http::status::not_found, req.version(), "not found\n");
      return Send(std::move(res), close, path, 0, 0, method, t0);
    }
    if (req.method() != http::verb::post) {
      Response res = TextResponse(http::status::method_not_allowed, req.version(), "use POST\n");
      res.set(http::field::allow, "POST");
      return Send(std::move(res), close, path, 0, 0, method, t0);
    }
    const std::vector<uint8_t>& body = req.body();
    HandledRequest handled = server_.store.HandleBody(body.data(), body.size(), server_.NowMs());
    Response res{http::status::ok, req.version()};
    res.set(http::field::server, "tovra-room");
    res.set(http::field::content_type, "application/octet-stream");
    res.body() = std::move(handled.body);
    res.prepare_payload();
    Send(std::move(res), close, path, handled.command, handled.status, method, t0);
  }

  void Send(Response res, bool close, std::string_view path, uint32_t command, uint32_t status,
            std::string_view method = "-", Clock::time_point t0 = Clock::now()) {
    res.keep_alive(!close);
    if (server_.options.logRequests) {
      // Neither tokens nor states travel outside the body, and the body is never logged.
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      std::fprintf(stderr, "tovra-room: %s %.*s %s %u cmd=%u status=%u %.2fms\n", peer_.c_str(),
                   static_cast<int>(method.size()), method.data(), LoggablePath(path).c_str(), res.result_int(),
                   command, status, ms);
    }
    response_ = std::make_shared<Response>(std::move(res));
    Lowest().expires_after(server_.options.writeTimeout);
    http::async_write(Self().Stream(), *response_,
                      beast::bind_front_handler(&Session::OnWrite, Self().shared_from_this(), close));
  }

  void OnWrite(bool close, ErrorCode ec, size_t) {
    if (ec) return;
    response_.reset();
    if (close) return Self().Close();
    DoRead();
  }

  RoomHttpServer::Impl& server_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::vector_body<uint8_t>>> parser_;
  std::shared_ptr<Response> response_;
};

class PlainSession : public Session<PlainSession>, public std::enable_shared_from_this<PlainSession> {
 public:
  PlainSession(RoomHttpServer::Impl& server, tcp::socket&& socket, std::string peer)
      : Session(server, std::move(peer)), stream_(std::move(socket)) {}
  void Start() { DoRead(); }
  beast::tcp_stream& Stream() { return stream_; }
  // Half-closes, then reads and discards what the client still sends: closing
  // with unread bytes would reset the connection and could destroy our answer
  // (a 413 in particular) before the client has read it.
  void Close() {
    ErrorCode ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(1));
    Drain();
  }

 private:
  void Drain() {
    stream_.async_read_some(net::buffer(drain_), [self = shared_from_this()](ErrorCode ec, size_t) {
      if (!ec) self->Drain();
    });
  }

  beast::tcp_stream stream_;
  char drain_[4096];
};

class TlsSession : public Session<TlsSession>, public std::enable_shared_from_this<TlsSession> {
 public:
  TlsSession(RoomHttpServer::Impl& server, tcp::socket&& socket, ssl::context& context, std::string peer)
      : Session(server, std::move(peer)), stream_(std::move(socket), context) {}
  void Start() {
    Lowest().expires_after(server_.options.readTimeout);
    stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](ErrorCode ec) {
      if (!ec) self->DoRead();
    });
  }
  beast::ssl_stream<beast::tcp_stream>& Stream() { return stream_; }
  void Close() {
    Lowest().expires_after(server_.options.writeTimeout);
    stream_.async_shutdown([self = shared_from_this()](ErrorCode) {});
  }

 private:
  beast::ssl_stream<beast::tcp_stream> stream_;
};

}  // namespace

void RoomHttpServer::Impl::Accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](ErrorCode ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: back off instead of spinning.
      retryTimer.expires_after(std::chrono::milliseconds(50));
      retryTimer.async_wait([this](ErrorCode e) {
        if (!e) Accept();
      });
      return;
    }
    if (connections.fetch_add(1) >= options.maxConnections) {
      connections.fetch_sub(1);
      ErrorCode ignored;
      socket.close(ignored);
    } else {
      ErrorCode peerError;
      std::string peer = socket.remote_endpoint(peerError).address().to_string(peerError);
      if (tls) {
        std::make_shared<TlsSession>(*this, std::move(socket), *tls, std::move(peer))->Start();
      } else {
        std::make_shared<PlainSession>(*this, std::move(socket), std::move(peer))->Start();
      }
    }
    Accept();
  });
}

void RoomHttpServer::Impl::ScheduleSweep() {
  sweepTimer.expires_after(std::chrono::seconds(1));
  sweepTimer.async_wait([this](ErrorCode ec) {
    if (ec) return;
    store.Sweep(NowMs());
    ScheduleSweep();
  });
}

RoomHttpServer::RoomHttpServer(const ServerOptions& options, RoomStore& store)
    : impl_(std::make_unique<Impl>(options, store)) {
  Impl& s = *impl_;
  if (!options.tlsCert.empty() || !options.tlsKey.empty()) {
    s.tls.emplace(ssl::context::tls_server);
    s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    ErrorCode ec;
    s.tls->use_certificate_chain_file(options.tlsCert, ec);
    if (!ec) s.tls->use_private_key_file(options.tlsKey, ssl::context::pem, ec);
    if (ec) throw std::runtime_error("cannot load the TLS certificate or key: " + ec.message());
  }
  ErrorCode ec;
  tcp::resolver resolver(s.ioc);
  const auto endpoints = resolver.resolve(options.host, std::to_string(options.port), ec);
  if (ec || endpoints.empty()) throw std::runtime_error("cannot resolve " + options.host + ": " + ec.message());
  const tcp::endpoint endpoint = *endpoints.begin();
  s.acceptor.open(endpoint.protocol(), ec);
  if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " +
                             ec.message());
}

RoomHttpServer::~RoomHttpServer() = default;

uint16_t RoomHttpServer::Port() const {
  ErrorCode ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

bool RoomHttpServer::Secure() const {
  return impl_->tls.has_value();
}

size_t RoomHttpServer::OpenConnections() const {
  return impl_->connections.load();
}

void RoomHttpServer::StopOnSignals() {
  impl_->signals.add(SIGINT);
  impl_->signals.add(SIGTERM);
  impl_->signals.async_wait([this](ErrorCode ec, int) {
    if (!ec) Stop();
  });
}

void RoomHttpServer::Run() {
  impl_->Accept();
  impl_->ScheduleSweep();
  std::vector<std::thread> extra;
  for (int i = 1; i < impl_->options.threads; ++i) extra.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (std::thread& t : extra) t.join();
}

void RoomHttpServer::Stop() {
  net::post(impl_->ioc, [impl = impl_.get()] {
    ErrorCode ignored;
    impl->acceptor.close(ignored);
    impl->sweepTimer.cancel();
    impl->retryTimer.cancel();
    impl->signals.cancel(ignored);
    impl->ioc.stop();
  });
}

}  // namespace tovra::server
