#include "http_server.h"

#include "access_log.h"
#include "connection_admission.h"
#include "event_turns.h"
#include "expiry_sweep.h"
#include "http_wire.h"
#include "server_signals.h"
#include "tls_context.h"
#include "work_slots.h"

#include "room/room_transport.h"

#include "room_async.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "room/room_wire.h"
#include "room_metrics.h"
#include "room_service.h"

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
// What a connection holds of bytes not parsed yet. The parser limits only the
// request header and the body, while a chunk header and a trailer are kept
// in the buffer until their line or block ends, so this bound is what stops a
// chunk extension or a trailer that never ends. A whole header still fits.
constexpr size_t kReadBufferCap = kHeaderCap + 8 * 1024;
// Accepts kept waiting at once. An accept handler waits its turn behind every
// ready one, and a busy instance has many (each request resumes several
// times): with one accept per turn the listen queue would overflow and the
// kernel drop SYNs, which clients see as a one- or three-second stall.
constexpr int kAcceptors = 16;
// The kernel's queue of connections not accepted yet is where a request
// waits most cheaply: it holds no descriptor of ours and none of our memory,
// and costs no turn of the loop. Accepted, a request is read and parsed and
// then waits in the work line with its buffers, its parser and its coroutine,
// and past capacity thousands of those made every request dearer. So while
// as many wait in the line as there are slots, accepts pause, as long as the
// kernel's queue is less than half full: a full one drops SYNs, which
// clients see as a stall of one or three seconds. It is as deep as the
// kernel allows (net.core.somaxconn).
constexpr int kListenBacklog = static_cast<int>(RoomHttpServer::kWantedBacklog);
constexpr auto kAcceptGateTick = std::chrono::milliseconds(1);
// The longest a request waits in line for a work slot. Each member has one
// request out at a time, so past capacity the line holds at most every
// member once, and its wait is the price of overload: a few seconds do no
// harm where a Sync comes every 750 ms and a row dims after 5 s. A refusal
// does: its member goes unseen, its row dims, and every teammate's next
// answer is the whole list. Half the client's receive timeout still leaves
// it the other half for the work and the answer.
constexpr auto kLongestLine = std::chrono::milliseconds(kReceiveTimeoutMs / 2);

namespace {
int64_t NowTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
}  // namespace

// Shared by the server object and every session: a session that a stop
// abandoned mid-request lives on in its pending handler until the io_context
// is destroyed, and still finds what it releases then.
struct RoomHttpServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(const ServerOptions& o, RoomService& s, net::io_context& context)
      : options(o),
        service(s),
        ioc(context),
        acceptor(ioc),
        adminAcceptor(ioc),
        sweep(ioc, s.Store(), metrics),
        drainTimer(ioc),
        lagTimer(ioc),
        gateTimer(ioc),
        signals(
            ioc, [this] { BeginDrain(); },
            o.tlsCert.empty() ? std::function<std::string()>() : [this] { return Reload(); }),
        accessLog(std::make_shared<AccessLog>(context)),
        work(static_cast<size_t>(std::max(0, o.maxInFlight))) {
    if (!o.trustProxy && o.maxConnectionsPerAddress != 0) perAddress.emplace(o.maxConnectionsPerAddress);
  }
  ~Impl() { accessLog->Flush(); }

  void Accept(int slot);
  bool LineFull() { return options.maxInFlight > 0 && work.Waiting() >= static_cast<size_t>(options.maxInFlight); }
  // Past a full line a request waits first in the kernel's queue, then in
  // the line, whose bound sheds it; the queue's share is kept to half that
  // bound, so that the two together stay inside a client's patience.
  void NoteQueueWait(tcp::socket& socket) {
    const std::optional<std::chrono::milliseconds> waited = SinceLastReceived(socket.native_handle());
    if (!waited) return;
    queueWait.store(*waited);
    queueWaitNoted.store(Clock::now());
    // The queue has moved on: what comes now waits in the line again.
    if (*waited < kLongestLine / 4) overflowing.store(false);
  }
  // Nothing leaves the queue while the accepts pause: its first has waited
  // at most what the last one taken had, and the pause since.
  bool QueueHeldTooLong() { return queueWait.load() + (Clock::now() - queueWaitNoted.load()) >= kLongestLine / 2; }
  bool WaitInKernel() {
    if (!LineFull()) {
      overflowing.store(false);
      return false;
    }
    // Shedding answers at once, which empties the queue fastest.
    if (shedding.load()) return false;
    if (QueueHeldTooLong()) {
      overflowing.store(true);
      return false;
    }
    const std::optional<ListenQueue> queue = ReadListenQueue(acceptor.native_handle());
    return queue && queue->waiting < queue->capacity / 2;
  }
  // Taken on past a full line because the kernel's queue held it too long,
  // a request would wait in the line as well; thousands waiting there, each
  // with its buffers and coroutine, make every request dearer, and an
  // instance behind would fall further behind the more it took on. It is
  // answered busy at once instead, which empties the queue fastest, until
  // one taken on had waited there less than a quarter of the line's bound.
  bool TakenOnOnlyToShed() { return options.shedLag.count() > 0 && overflowing.load() && LineFull(); }
  // An accept slot that waits for the line to shorten before it accepts again.
  void Park(int slot);
  void ArmGate();
  void Unpark();
  void AcceptAdmin();
  bool EvictLongestWaiting() {
    if (!sessions.EvictLongestWaiting()) return false;
    metrics.ConnectionCut("longest_waiting_at_cap");
    return true;
  }
  net::any_io_executor SessionExecutor();
  void Admit(tcp::socket socket, const tcp::endpoint& from);
  void BeginDrain();
  void PollDrain();
  void WatchLag();
  // Empty on success, else why the old certificate stays.
  std::string Reload() {
    try {
      std::shared_ptr<ssl::context> fresh = LoadTls(options.tlsCert, options.tlsKey);
      std::lock_guard<std::mutex> lock(mutex);
      tls = std::move(fresh);
      return {};
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  std::shared_ptr<ssl::context> Tls() {
    std::lock_guard<std::mutex> lock(mutex);
    return tls;
  }

  ServerOptions options;
  RoomService& service;
  RoomMetrics metrics;
  std::atomic<size_t> connections{0};       // on the public listener
  std::atomic<size_t> adminConnections{0};  // on the admin listener, outside every public limit
  std::atomic<bool> draining{false};
  std::atomic<bool> shedding{false};     // the instance is behind: new requests get a 503 at once
  std::atomic<bool> overflowing{false};  // accepts go on past a full line: the kernel's queue held them too long
  std::atomic<int> acceptsPending{0};    // accepts started whose handler has not finished
  // How long the last connection taken past a full line had waited in the kernel's queue, and when.
  std::atomic<Clock::duration> queueWait{Clock::duration::zero()};
  std::atomic<Clock::time_point> queueWaitNoted{Clock::time_point()};
  // Where each waiting accept's connection came from, filled in by accept
  // itself: asking the socket afterwards is one more system call.
  std::array<tcp::endpoint, kAcceptors> acceptedFrom;
  std::mutex mutex;  // guards tls
  std::shared_ptr<ssl::context> tls;
  // Behind a proxy every connection comes from it, so the proxy caps them per address.
  std::optional<AddressSlots> perAddress;
  SessionRegistry sessions;
  Clock::time_point drainDeadline;
  net::io_context& ioc;
  tcp::acceptor acceptor;
  tcp::acceptor adminAcceptor;
  ExpirySweep sweep;
  net::steady_timer drainTimer;
  net::steady_timer lagTimer;
  std::mutex parkedMutex;  // guards parked and gateTimer
  std::vector<int> parked;
  net::steady_timer gateTimer;
  ServerSignals signals;
  std::shared_ptr<AccessLog> accessLog;
  WorkSlots work;
};

namespace {

// One connection. Derived gives Stream() and Close() for plain or TLS.
template <typename Derived>
class Session {
 public:
  Session(std::shared_ptr<RoomHttpServer::Impl> server, std::string peer, bool admin)
      : server_(std::move(server)), peer_(std::move(peer)), admin_(admin) {}
  ~Session() {
    server_->sessions.Discharge(this);
    if (admin_) {
      server_->adminConnections.fetch_sub(1);
    } else {
      if (server_->perAddress) server_->perAddress->Give(peer_);
      server_->connections.fetch_sub(1);
    }
  }

  // On the session's strand, when the server stops. A kept-alive line waiting
  // for its next request is closed; a fresh one is about to carry a request
  // (a proxy sends it right after connecting), so it gets a moment to.
  void DrainIfIdle() {
    if (!Idle()) return;
    if (served_ > 0) return Lowest().cancel();
    grace_.emplace(Self().Stream().get_executor(), std::chrono::seconds(1));
    grace_->async_wait([self = Self().shared_from_this()](ErrorCode ec) {
      if (!ec && self->Idle()) self->Lowest().cancel();
    });
  }
  bool Idle() const {
    return awaitingFirstByte_ || (reading_ && parser_ && !parser_->got_some() && buffer_.size() == 0);
  }
  // Nothing the client sent is left unread, so closing cannot reset the line under our answer.
  bool NothingUnread() {
    ErrorCode ec;
    return readWhole_ && buffer_.size() == 0 && Lowest().socket().available(ec) == 0 && !ec;
  }

 protected:
  Derived& Self() { return static_cast<Derived&>(*this); }
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(Self().Stream()); }

  void Enlist() {
    std::weak_ptr<Derived> weak = Self().shared_from_this();
    presence_->drainIfIdle = [weak] {
      if (auto self = weak.lock()) {
        net::post(self->Stream().get_executor(), [self] { self->DrainIfIdle(); });
      }
    };
    presence_->evict = [weak](int64_t since) {
      if (auto self = weak.lock()) {
        net::post(self->Stream().get_executor(), [self, since] {
          if (self->waitStarted_ == since) self->Lowest().cancel();
        });
      }
    };
    StartWaiting();
    server_->sessions.Enlist(this, presence_);
    // Accepted while the drain began: the drain has passed this one by.
    if (server_->draining.load()) presence_->drainIfIdle();
  }

  // An admin connection is never given up for a newcomer: it is not counted.
  void StartWaiting() {
    if (admin_) return;
    waitStarted_ = NowTicks();
    presence_->waitingSince.store(waitStarted_);
  }
  void StopWaiting() {
    waitStarted_ = 0;
    presence_->waitingSince.store(0);
  }

  // A client connects to send a request, so a connection that stays silent
  // is cut well before the request's own deadline; then `Begin` starts the
  // handshake or the read.
  void AwaitFirstByte() {
    // A client that sends at once, as most do, has its request here by the
    // time it is accepted: then nothing is armed, and no wait goes through
    // the event loop (which costs a change to its interest set as well).
    if (FirstByteHere()) {
      presence_->sentNothing.store(false);
      return net::dispatch(Self().Stream().get_executor(), [self = Self().shared_from_this()] { self->Begin(); });
    }
    awaitingFirstByte_ = true;
    firstByte_.emplace(Lowest().get_executor(),
                       std::min(server_->options.firstByteTimeout, server_->options.readTimeout));
    firstByte_->async_wait([self = Self().shared_from_this()](ErrorCode ec) {
      if (ec || !self->awaitingFirstByte_) return;
      self->server_->metrics.ConnectionCut("first_byte_timeout");
      self->Lowest().cancel();
    });
    Lowest().socket().async_wait(tcp::socket::wait_read, [self = Self().shared_from_this()](ErrorCode ec) {
      self->awaitingFirstByte_ = false;
      self->firstByte_->cancel();
      if (ec) return;
      self->presence_->sentNothing.store(false);
      self->Begin();
    });
  }

  bool FirstByteHere() {
    tcp::socket& socket = Lowest().socket();
    ErrorCode ec;
    if (!socket.non_blocking()) socket.non_blocking(true, ec);
    char byte;
    return !ec && socket.receive(net::buffer(&byte, 1), tcp::socket::message_peek, ec) == 1 && !ec;
  }

  void DoRead() {
    readWhole_ = false;
    parser_.emplace();
    parser_->body_limit(kRequestBodyCap);
    parser_->header_limit(kHeaderCap);
    Lowest().expires_after(server_->options.readTimeout);
    reading_ = true;
    if (waitStarted_ == 0) StartWaiting();
    http::async_read(Self().Stream(), buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnRead, Self().shared_from_this()));
  }

  void OnRead(ErrorCode ec, size_t) {
    reading_ = false;
    StopWaiting();
    if (ec == http::error::end_of_stream) return Self().Close();
    if (ec == http::error::body_limit) {
      return Send(TextResponse(http::status::payload_too_large, 11, "request too large\n"), true, Log{});
    }
    if (ec == http::error::header_limit) {
      return Send(TextResponse(http::status::request_header_fields_too_large, 11, "request header too large\n"), true,
                  Log{});
    }
    if (ec && ec.category() == http::make_error_code(http::error::bad_method).category()) {
      return Send(TextResponse(http::status::bad_request, 11, "bad request\n"), true, Log{});
    }
    // Timeouts, resets, a client gone mid-request and a drained idle line: nothing to answer.
    if (ec) return;
    readWhole_ = true;
    Handle(parser_->release());
  }

  struct Log {
    std::string_view method = "-";
    std::string_view path = "-";
    std::string client;
    uint32_t command = 0;
    uint32_t status = 0;
    const char* reason = "-";
    Clock::time_point t0 = Clock::now();
  };

  std::string ClientAddress(const Request& req) const {
    if (!server_->options.trustProxy) return peer_;
    std::string forwarded = ForwardedClient(req);
    return forwarded.empty() ? peer_ : forwarded;
  }

  void Handle(Request req) {
    net::co_spawn(Self().Stream().get_executor(), Serve(Self().shared_from_this(), std::move(req)), net::detached);
  }

  // A coroutine, so that a request waiting for the store holds no thread.
  static Async<void> Serve(std::shared_ptr<Derived> self, Request req) {
    Session& s = *self;
    Log log;
    const std::string_view target(req.target().data(), req.target().size());
    log.path = target.substr(0, target.find('?'));
    log.method = std::string_view(req.method_string().data(), req.method_string().size());
    log.client = s.ClientAddress(req);
    const bool close = !req.keep_alive();
    const unsigned version = req.version();
    std::optional<Response> res;
    const Route route = RouteFor(log.path, req.method(), s.admin_);
    switch (route) {
      case Route::kApi:
        if (s.server_->shedding.load() || s.server_->TakenOnOnlyToShed()) {
          res = s.Busy(req.body(), version, log);
          break;
        }
        res = co_await s.Api(std::move(req.body()), version, log);
        break;
      case Route::kHealth:
        res = co_await s.Health(version);
        break;
      case Route::kMetrics:
        res = co_await s.Metrics(version);
        break;
      case Route::kNotFound:
        res = TextResponse(http::status::not_found, version, "not found\n");
        break;
      case Route::kUsePost:
      case Route::kUseGet: {
        const bool post = route == Route::kUsePost;
        res = TextResponse(http::status::method_not_allowed, version, post ? "use POST\n" : "use GET\n");
        res->set(http::field::allow, post ? "POST" : "GET");
        break;
      }
    }
    s.Send(std::move(*res), close, std::move(log));
  }

  // The client keeps its room on a non-200 answer and comes back after its
  // pause. The request is not worked on, but a Sync still counts its member as seen.
  Response Busy(const std::vector<uint8_t>& body, unsigned version, Log& log) {
    server_->service.HeardWhileBusy(body);
    log.reason = "shed";
    server_->metrics.Request(0, log.reason, 0, 0);
    Response res = TextResponse(http::status::service_unavailable, version, "server busy\n");
    res.set(http::field::retry_after, "1");
    return res;
  }

  Async<Response> Api(std::vector<uint8_t> body, unsigned version, Log& log) {
    const Clock::time_point queued = Clock::now();
    co_await server_->work.Take();
    struct Slot {
      WorkSlots& work;
      ~Slot() { work.Give(); }
    } slot{server_->work};
    // Its turn came too late: its client may give up before the answer is
    // back. The newest are refused at once meanwhile (WatchLag).
    if (server_->options.shedLag.count() > 0 && Clock::now() - queued >= kLongestLine) {
      co_return Busy(body, version, log);
    }
    HandledRequest handled = co_await server_->service.HandleBody(std::move(body), log.client);
    log.command = handled.command;
    log.status = handled.status;
    log.reason = handled.reason;
    Response res{http::status::ok, version};
    if (handled.storeUnavailable) {
      // The client keeps its room on a non-200 answer and retries by itself.
      res = TextResponse(http::status::service_unavailable, version, "room store unavailable\n");
      res.set(http::field::retry_after, "1");
    } else {
      res.body = std::move(handled.body);
      res.states = std::move(handled.states);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - log.t0).count();
    server_->metrics.Request(handled.command, handled.reason, seconds, res.body.Size());
    co_return res;
  }

  Async<Response> Health(unsigned version) {
    bool up = true;
    try {
      co_await server_->service.Store().Ping();
    } catch (const std::exception&) {
      up = false;
    }
    co_return up ? TextResponse(http::status::ok, version, "ok\n")
                 : TextResponse(http::status::service_unavailable, version, "room store unavailable\n");
  }

  Async<Response> Metrics(unsigned version) {
    std::optional<StoreCounts> counts;
    try {
      counts = co_await server_->service.Store().Counts();
    } catch (const std::exception&) {
    }
    Response res =
        TextResponse(http::status::ok, version, server_->metrics.Render(counts, server_->connections.load()));
    res.contentType = "text/plain; version=0.0.4; charset=utf-8";
    co_return res;
  }

  void Send(Response res, bool close, Log log) {
    close = close || server_->draining.load();
    if (server_->options.logRequests) {
      // Neither tokens nor states travel outside the body, and the body is never logged.
      // In hundredths of a millisecond, as integers: formatting a double
      // cost about as much as the rest of the line.
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - log.t0).count();
      const auto hundredths = static_cast<unsigned long long>(std::max<int64_t>(us, 0) + 5) / 10;
      char line[512];
      const int n = std::snprintf(
          line, sizeof line, "tovra-room: %s %.*s %s %u cmd=%u status=%u reason=%s %llu.%02llums\n",
          (log.client.empty() ? peer_ : log.client).c_str(), static_cast<int>(std::min<size_t>(log.method.size(), 32)),
          log.method.data(), LoggablePath(log.path).c_str(), res.result_int(), log.command, log.status, log.reason,
          hundredths / 100, hundredths % 100);
      server_->accessLog->Write(std::string_view(line, std::min(static_cast<size_t>(std::max(n, 0)), sizeof line - 1)));
    }
    response_ = std::make_unique<Response>(std::move(res));
    head_ = Head(*response_, !close);
    pieces_.assign({net::buffer(head_)});
    const SplicedResponse& body = response_->body;
    size_t from = 0;
    for (const auto& [at, state] : body.splices) {
      pieces_.push_back(net::buffer(body.bytes.data() + from, at - from));
      pieces_.push_back(net::buffer(*state));
      from = at;
    }
    pieces_.push_back(net::buffer(body.bytes.data() + from, body.bytes.size() - from));
    unsent_.emplace(std::span<const net::const_buffer>(pieces_));
    WriteSome(close);
  }

  // Piece by piece, each with its own deadline: what times out is a client
  // that stopped reading, not one on a slow line.
  void WriteSome(bool close) {
    Lowest().expires_after(server_->options.writeIdleTimeout);
    Self().Stream().async_write_some(*unsent_,
                                     beast::bind_front_handler(&Session::OnWrite, Self().shared_from_this(), close));
  }

  void OnWrite(bool close, ErrorCode ec, size_t n) {
    if (ec) return;
    unsent_->consume(n);
    if (beast::buffer_bytes(*unsent_) != 0) return WriteSome(close);
    ++served_;
    unsent_.reset();
    response_.reset();
    if (close || server_->draining.load()) return Self().Close();
    DoRead();
  }

  std::shared_ptr<RoomHttpServer::Impl> server_;
  std::string peer_;
  bool admin_;
  std::shared_ptr<SessionPresence> presence_ = std::make_shared<SessionPresence>();
  int64_t waitStarted_ = 0;  // this side's copy of presence_->waitingSince
  bool awaitingFirstByte_ = false;
  std::optional<net::steady_timer> firstByte_;
  beast::flat_buffer buffer_{kReadBufferCap};
  std::optional<http::request_parser<http::vector_body<uint8_t>>> parser_;
  std::unique_ptr<Response> response_;
  std::string head_;
  // Each write's operation copies the sequence it is given: a view of the
  // pieces costs nothing to copy, a vector of them an allocation each time.
  std::vector<net::const_buffer> pieces_;
  std::optional<beast::buffers_suffix<std::span<const net::const_buffer>>> unsent_;
  bool reading_ = false;
  bool readWhole_ = false;  // the last request was read to its end, and no more of it waits
  uint64_t served_ = 0;
  std::optional<net::steady_timer> grace_;
};

class PlainSession : public Session<PlainSession>, public std::enable_shared_from_this<PlainSession> {
 public:
  PlainSession(std::shared_ptr<RoomHttpServer::Impl> server, tcp::socket&& socket, std::string peer, bool admin = false)
      : Session(std::move(server), std::move(peer), admin), stream_(std::move(socket)) {}
  void Start() {
    Enlist();
    AwaitFirstByte();
  }
  void Begin() { DoRead(); }
  beast::tcp_stream& Stream() { return stream_; }
  // Closing with unread bytes would reset the connection and could destroy
  // our answer (a 413 in particular) before the client has read it. So unless
  // the request was read whole, half-close, then read and discard what the
  // client still sends. A socket closed with only our answer in it still
  // delivers the answer, then its FIN.
  void Close() {
    ErrorCode ignored;
    if (NothingUnread()) {
      stream_.socket().close(ignored);
      return;
    }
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
  TlsSession(std::shared_ptr<RoomHttpServer::Impl> server, tcp::socket&& socket, std::shared_ptr<ssl::context> context,
             std::string peer)
      : Session(std::move(server), std::move(peer), false),
        context_(std::move(context)),
        stream_(std::move(socket), *context_) {}
  void Start() {
    Enlist();
    AwaitFirstByte();
  }
  void Begin() {
    Lowest().expires_after(server_->options.readTimeout);
    stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](ErrorCode ec) {
      if (!ec) self->DoRead();
    });
  }
  beast::ssl_stream<beast::tcp_stream>& Stream() { return stream_; }
  void Close() {
    Lowest().expires_after(server_->options.writeIdleTimeout);
    stream_.async_shutdown([self = shared_from_this()](ErrorCode) {});
  }

 private:
  // The context this connection was accepted with, kept across a certificate reload.
  std::shared_ptr<ssl::context> context_;
  beast::ssl_stream<beast::tcp_stream> stream_;
};

}  // namespace

// One thread needs no strand per connection.
net::any_io_executor RoomHttpServer::Impl::SessionExecutor() {
  return options.threads > 1 ? net::any_io_executor(net::make_strand(ioc)) : net::any_io_executor(ioc.get_executor());
}

void RoomHttpServer::Impl::Accept(int slot) {
  acceptsPending.fetch_add(1);
  tcp::endpoint& peer = acceptedFrom[static_cast<size_t>(slot)];
  acceptor.async_accept(SessionExecutor(), peer, [this, slot, &peer](ErrorCode ec, tcp::socket socket) {
    // Admitted (or dropped) before the count goes down, so a drain never ends between the two.
    struct Done {
      std::atomic<int>& pending;
      ~Done() { pending.fetch_sub(1); }
    } done{acceptsPending};
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      if (draining.load()) return;
      // Out of descriptors and the like: back off instead of spinning (a
      // timer of its own: the other accepts may be backing off too).
      auto pause = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(50));
      pause->async_wait([this, pause, slot](ErrorCode) {
        if (!draining.load()) Accept(slot);
      });
      return;
    }
    if (LineFull()) NoteQueueWait(socket);
    // Accepted as the drain began: a proxy may have sent its request on it
    // already, so it is served like any other.
    Admit(std::move(socket), peer);
    if (draining.load()) return;
    if (WaitInKernel()) {
      Park(slot);
    } else {
      Accept(slot);
    }
  });
}

void RoomHttpServer::Impl::Park(int slot) {
  std::lock_guard<std::mutex> lock(parkedMutex);
  parked.push_back(slot);
  if (parked.size() == 1) ArmGate();  // else the gate's timer runs already
}

// Under parkedMutex.
void RoomHttpServer::Impl::ArmGate() {
  gateTimer.expires_after(kAcceptGateTick);
  gateTimer.async_wait([this](ErrorCode ec) {
    if (!ec) Unpark();
  });
}

void RoomHttpServer::Impl::Unpark() {
  std::vector<int> ready;
  {
    std::lock_guard<std::mutex> lock(parkedMutex);
    if (draining.load()) {
      parked.clear();
      return;
    }
    if (WaitInKernel()) {
      ArmGate();
      return;
    }
    ready.swap(parked);
  }
  for (int slot : ready) Accept(slot);
}

// A handful of connections is plenty for scrapes and health checks.
constexpr size_t kAdminConnections = 16;

void RoomHttpServer::Impl::AcceptAdmin() {
  adminAcceptor.async_accept(SessionExecutor(), [this](ErrorCode ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || draining.load()) return;
    ErrorCode gone;
    const tcp::endpoint peer = socket.remote_endpoint(gone);
    if (!ec && !gone) {
      if (adminConnections.fetch_add(1) >= kAdminConnections) {
        adminConnections.fetch_sub(1);
        socket.close(gone);
      } else {
        std::make_shared<PlainSession>(shared_from_this(), std::move(socket), peer.address().to_string(gone), true)
            ->Start();
      }
    }
    AcceptAdmin();
  });
}

void RoomHttpServer::Impl::Admit(tcp::socket socket, const tcp::endpoint& from) {
  ErrorCode peerError;
  std::string peer = from.address().to_string(peerError);
  // An evicted connection gives its slot back once it has closed, so for that
  // moment the count stands one over the cap.
  if (connections.fetch_add(1) >= options.maxConnections && !EvictLongestWaiting()) {
    connections.fetch_sub(1);
    metrics.ConnectionRefused("total");
    socket.close(peerError);
  } else if (perAddress && !perAddress->Take(peer)) {
    connections.fetch_sub(1);
    metrics.ConnectionRefused("per_address");
    socket.close(peerError);
  } else {
    if (options.sendBufferBytes > 0)
      socket.set_option(net::socket_base::send_buffer_size(options.sendBufferBytes), peerError);
    if (std::shared_ptr<ssl::context> context = Tls()) {
      std::make_shared<TlsSession>(shared_from_this(), std::move(socket), std::move(context), std::move(peer))->Start();
    } else {
      std::make_shared<PlainSession>(shared_from_this(), std::move(socket), std::move(peer))->Start();
    }
  }
}

void RoomHttpServer::Impl::BeginDrain() {
  if (draining.exchange(true)) return;
  ErrorCode ignored;
  // Closing the listener resets every connection the kernel has completed
  // but we have not accepted yet, and a proxy may have sent a request on one:
  // it could not pass that request on, since it was sent. Those are taken
  // and served first. Only a handshake completed in the microseconds between
  // the last accept and the close is reset like them; one that comes after
  // the close is refused, and a refused request was never sent, so a proxy
  // passes it to another instance.
  acceptor.non_blocking(true, ignored);
  for (;;) {
    tcp::socket socket(SessionExecutor());
    ErrorCode ec;
    acceptor.accept(socket, ec);
    if (ec) break;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (!ec) Admit(std::move(socket), peer);
  }
  acceptor.close(ignored);
  adminAcceptor.close(ignored);
  sweep.Stop();
  // What has reached a stopping instance is served, busy or not: a proxy cannot send it elsewhere.
  lagTimer.cancel();
  {
    std::lock_guard<std::mutex> lock(parkedMutex);
    gateTimer.cancel();
    parked.clear();
  }
  shedding.store(false);
  signals.Cancel();
  for (auto& drain : sessions.Drains()) drain();
  drainDeadline = Clock::now() + options.drainTimeout;
  PollDrain();
}

void RoomHttpServer::Impl::PollDrain() {
  if ((connections.load() == 0 && acceptsPending.load() == 0) || Clock::now() >= drainDeadline) {
    ioc.stop();
    return;
  }
  drainTimer.expires_after(std::chrono::milliseconds(20));
  drainTimer.async_wait([this](ErrorCode ec) {
    if (!ec) PollDrain();
  });
}

// A tick every so often; how late it comes is how long every handler waits its turn.
constexpr std::chrono::milliseconds kLagTick{20};

void RoomHttpServer::Impl::WatchLag() {
  const Clock::time_point due = Clock::now() + kLagTick;
  lagTimer.expires_at(due);
  lagTimer.async_wait([this, due](ErrorCode ec) {
    if (ec || draining.load()) return;
    const auto lag = Clock::now() - due;
    const auto line = work.LongestWait();
    if (lag >= options.shedLag || line >= kLongestLine) {
      shedding.store(true);
    } else if (lag < options.shedLag / 2 && line < kLongestLine / 2) {
      shedding.store(false);
    }
    WatchLag();
  });
}

namespace {
void Listen(tcp::acceptor& acceptor, const std::string& host, uint16_t port, const char* what) {
  ErrorCode ec;
  tcp::resolver resolver(acceptor.get_executor());
  const auto endpoints = resolver.resolve(host, std::to_string(port), ec);
  if (ec || endpoints.empty()) throw std::runtime_error("cannot resolve " + host + what + ": " + ec.message());
  const tcp::endpoint endpoint = *endpoints.begin();
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(kListenBacklog, ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + what + ": " + ec.message());
}
}  // namespace

RoomHttpServer::RoomHttpServer(const ServerOptions& options, RoomService& service, net::io_context& ioc)
    : impl_(std::make_shared<Impl>(options, service, ioc)) {
  Impl& s = *impl_;
  if (!options.tlsCert.empty() || !options.tlsKey.empty()) s.tls = LoadTls(options.tlsCert, options.tlsKey);
  Listen(s.acceptor, options.host, options.port, "");
  if (options.adminPort >= 0) {
    Listen(s.adminAcceptor, options.adminHost, static_cast<uint16_t>(options.adminPort), " (the admin listener)");
  }
}

RoomHttpServer::~RoomHttpServer() = default;

uint16_t RoomHttpServer::Port() const {
  ErrorCode ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

uint16_t RoomHttpServer::AdminPort() const {
  ErrorCode ec;
  return impl_->adminAcceptor.is_open() ? impl_->adminAcceptor.local_endpoint(ec).port() : 0;
}

size_t RoomHttpServer::ListenBacklog() const {
  const std::optional<ListenQueue> queue = ReadListenQueue(impl_->acceptor.native_handle());
  return queue ? queue->capacity : 0;
}

bool RoomHttpServer::Secure() const {
  return !impl_->options.tlsCert.empty();
}

size_t RoomHttpServer::OpenConnections() const {
  return impl_->connections.load();
}

void RoomHttpServer::HandleSignals() {
  impl_->signals.Watch();
}

bool RoomHttpServer::ReloadCertificate() {
  return impl_->Reload().empty();
}

void RoomHttpServer::Run() {
  for (int i = 0; i < kAcceptors; ++i) impl_->Accept(i);
  if (impl_->adminAcceptor.is_open()) impl_->AcceptAdmin();
  impl_->sweep.Start();
  if (impl_->options.shedLag.count() > 0) impl_->WatchLag();
  std::vector<std::thread> extra;
  const std::chrono::microseconds turn = impl_->options.loopTurn;
  for (int i = 1; i < impl_->options.threads; ++i) extra.emplace_back([this, turn] { RunInTurns(impl_->ioc, turn); });
  RunInTurns(impl_->ioc, turn);
  for (std::thread& t : extra) t.join();
  // Their frames hold their sessions, which hold this server: a cycle otherwise.
  impl_->work.Abandon();
  impl_->accessLog->Flush();
}

void RoomHttpServer::Stop() {
  net::post(impl_->ioc, [impl = impl_.get()] { impl->BeginDrain(); });
}

}  // namespace tovra::server
