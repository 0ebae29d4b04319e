#pragma once

// A real tovra-room on loopback inside a test binary, and a raw HTTP client
// for what no well-behaved client sends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "room_async.h"
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "memory_room_store.h"
#include "redis_room_store.h"
#include "room/room_transport_beast.h"
#include "room/room_wire.h"
#include "room_service.h"

namespace tovra::server::live {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Makes the store a server keeps its rooms in, on the server's io_context.
using StoreFactory = std::function<std::unique_ptr<RoomStore>(net::any_io_executor)>;

inline StoreFactory RedisStoreAt(RedisStoreOptions options) {
  return [options](net::any_io_executor executor) { return std::make_unique<RedisRoomStore>(executor, options); };
}

// A real server on loopback, served by its own thread for one test; the
// memory store unless told otherwise.
class LiveServer {
 public:
  explicit LiveServer(ServerOptions options, const StoreFactory& makeStore = {}, ServiceSettings settings = {})
      : store_(makeStore ? makeStore(ioc_.get_executor())
                         : std::make_unique<MemoryRoomStore>(RoomLifetimeMs(settings))),
        service_(*store_, settings),
        server_(Adjusted(options), service_, ioc_) {
    thread_ = std::thread([this] { server_.Run(); });
  }
  ~LiveServer() { StopAndWait(); }
  // Returns once the server has drained and Run has returned.
  void StopAndWait() {
    if (!thread_.joinable()) return;
    server_.Stop();
    thread_.join();
  }
  RoomHttpServer& Server() { return server_; }
  std::wstring Url(const char* path = "/api") const {
    return L"http://127.0.0.1:" + std::to_wstring(server_.Port()) + std::wstring(path, path + std::strlen(path));
  }
  uint16_t Port() const { return server_.Port(); }
  uint16_t AdminPort() const { return server_.AdminPort(); }
  // While the server runs.
  StoreCounts Counts() { return net::co_spawn(ioc_, service_.Store().Counts(), net::use_future).get(); }
  // Keeps the server's thread as busy as a flood would: `times` handlers one
  // after the other, each holding it for `each`. Ready when the last is done.
  std::future<void> Stall(int times, std::chrono::milliseconds each) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ready = done->get_future();
    StallStep(times, each, std::move(done));
    return ready;
  }

 private:
  void StallStep(int left, std::chrono::milliseconds each, std::shared_ptr<std::promise<void>> done) {
    net::post(ioc_, [this, left, each, done] {
      std::this_thread::sleep_for(each);
      if (left > 1) return StallStep(left - 1, each, done);
      done->set_value();
    });
  }
  static ServerOptions Adjusted(ServerOptions o) {
    o.host = "127.0.0.1";
    o.logRequests = false;
    return o;
  }
  net::io_context ioc_;  // first: the store and the server keep sockets on it
  std::unique_ptr<RoomStore> store_;
  RoomService service_;
  RoomHttpServer server_;
  std::thread thread_;
};

inline ServerOptions Local() {
  ServerOptions o;
  o.port = 0;
  o.adminPort = 0;
  // A test binary under the sanitizers, beside another, lags as no
  // deployment does; the test of shedding asks for it itself.
  o.shedLag = std::chrono::milliseconds(0);
  return o;
}

inline ServerOptions Quick() {
  ServerOptions o = Local();
  o.readTimeout = std::chrono::milliseconds(300);
  o.writeIdleTimeout = std::chrono::milliseconds(300);
  return o;
}

inline RoomResponse Post(const LiveServer& s, const std::vector<uint8_t>& body) {
  return DecodeResponse(PostRoomRequestBeast(s.Url(), body));
}

// Raw connection for what no well-behaved client sends. Reads are bounded so
// that a server that never answers fails the test instead of hanging it.
class RawClient {
 public:
  // A small receive buffer makes the server's writes wait for this client's reads.
  explicit RawClient(uint16_t port, int receiveBuffer = 0, int timeoutSeconds = 3) : socket_(ioc_) {
    if (receiveBuffer > 0) {
      socket_.open(tcp::v4());
      socket_.set_option(net::socket_base::receive_buffer_size(receiveBuffer));
    }
    socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    SetTimeout(std::chrono::seconds(timeoutSeconds));
  }
  void Send(std::string_view bytes) { net::write(socket_, net::buffer(bytes.data(), bytes.size())); }
  // How long a read waits from now on.
  void SetTimeout(std::chrono::milliseconds wait) {
    timeval tv{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  // For bodies the server may refuse before it has read them all.
  void SendUnread(std::string_view bytes) {
    boost::system::error_code ignored;
    net::write(socket_, net::buffer(bytes.data(), bytes.size()), ignored);
  }
  // Everything until the server closes; "(timeout)" when it keeps the line open.
  std::string ReadAll() {
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(socket_.native_handle(), buf, sizeof buf, 0);
      if (n == 0) return out;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? out + "(timeout)" : out;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  // At most `n` bytes, or fewer when the server closes; "" on timeout.
  std::string ReadSome(size_t n) {
    std::string out(n, '\0');
    const ssize_t got = ::recv(socket_.native_handle(), out.data(), n, 0);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
  }
  void Close() { socket_.close(); }

 private:
  net::io_context ioc_;
  tcp::socket socket_;
};

inline std::string HttpPost(std::string_view body, std::string_view target = "/api",
                            std::string_view extraHeaders = "") {
  return "POST " + std::string(target) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + std::string(extraHeaders) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

inline std::string HttpGet(std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

// The body of a raw answer, decoded as a room response.
inline RoomResponse RoomBody(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  if (at == std::string::npos) throw std::runtime_error("no HTTP answer: " + answer.substr(0, 40));
  return DecodeResponse(std::vector<uint8_t>(answer.begin() + static_cast<std::ptrdiff_t>(at) + 4, answer.end()));
}

// One full exchange on a fresh raw connection.
inline std::string RawExchange(uint16_t port, const std::string& request) {
  RawClient raw(port);
  raw.Send(request);
  return raw.ReadAll();
}

inline std::vector<uint8_t> CreateBody() {
  return EncodeRequest(RoomCommand::kCreate, "", "", 0, MemberState{}, {});
}

}  // namespace tovra::server::live
