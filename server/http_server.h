#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace tovra::server {

class RoomService;

struct ServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 8730;         // 0 picks a free port
  std::string tlsCert, tlsKey;  // both set: serve HTTPS
  size_t maxConnections = 1024;
  // From one client address; a café's players share an address, so keep it well above one room's worth.
  size_t maxConnectionsPerAddress = 64;
  std::chrono::milliseconds readTimeout{5000};  // whole request, headers and body
  // A fresh connection that sends nothing for this long is closed; a client
  // connects to send at once.
  std::chrono::milliseconds firstByteTimeout{2000};
  // Longest wait for a slow client to take more of the answer; a link of any
  // speed that keeps reading gets the whole member list.
  std::chrono::milliseconds writeIdleTimeout{5000};
  std::chrono::milliseconds drainTimeout{10000};  // Stop waits this long for requests in flight
  // Past this much lag of its own event loop the instance is overloaded: it
  // answers new requests 503 at once, which costs it little, until the lag
  // is half as long again. Kept under the store's command timeout, so that
  // overload sheds requests before their store commands start to time out. 0: never.
  std::chrono::milliseconds shedLag{500};
  // Requests the rules work on at once; the others wait their turn, first
  // come first served, off the event loop, so that its turns stay short
  // however many arrive and the store's round trips with them. A line that
  // makes its first wait 2.5 s is shed like lag. 0: no bound.
  // A request keeps its slot while it waits for the store, so the slots
  // divided by a round trip cap the rate. Past capacity a Redis round trip
  // takes several milliseconds, since it waits its turn behind the intake of
  // everyone in line, and 64 slots then served a quarter less than at
  // capacity. 256 leave that room; 512 held twice as many inside at twice
  // the capacity, each touched again on every turn, and one instance on
  // Redis there served 80% of its capacity with them against 103% with 256.
  int maxInFlight = 256;
  // The event loop wakes at most once a turn (event_turns.h); 0: at every event.
  std::chrono::microseconds loopTurn{1000};
  int sendBufferBytes = 0;  // 0: the kernel's own sizing
  int threads = 1;
  bool logRequests = true;
  // Behind our own reverse proxy: the client is the last X-Forwarded-For entry.
  bool trustProxy = false;
  // The operator's listener, the only one that serves GET /healthz and GET
  // /metrics (plain HTTP): a scrape asks the store, so it must not be open to
  // the world. A negative port: none; 0 picks a free one.
  std::string adminHost = "127.0.0.1";
  int adminPort = -1;
};

// POST /api over HTTP or HTTPS on Boost.Beast, and GET /healthz and GET
// /metrics on the admin listener. Construction binds the sockets (throws std::runtime_error on
// failure); Run serves until Stop has drained the requests in flight. The
// io_context is the store's too, so that requests wait for the store on the
// threads that serve them; it must outlive the server and the store.
class RoomHttpServer {
 public:
  RoomHttpServer(const ServerOptions& options, RoomService& service, boost::asio::io_context& ioc);
  ~RoomHttpServer();
  RoomHttpServer(const RoomHttpServer&) = delete;
  RoomHttpServer& operator=(const RoomHttpServer&) = delete;

  uint16_t Port() const;
  uint16_t AdminPort() const;  // 0 without an admin listener
  // How many connections the kernel holds for the public listener before it
  // drops SYNs; 0 where it does not tell.
  size_t ListenBacklog() const;
  static constexpr size_t kWantedBacklog = 65535;
  bool Secure() const;
  // Blocks, running the io_context on `threads` threads including the caller's, until Stop.
  void Run();
  // Stops accepting, closes idle connections, lets requests in flight finish
  // (up to drainTimeout), then makes Run return. Safe from any thread.
  void Stop();
  // Stops on SIGINT or SIGTERM and reloads the certificate on SIGHUP; call before Run.
  void HandleSignals();
  // Loads the certificate and key files again for new connections; the old
  // ones stay in use when the new files do not load. False then.
  bool ReloadCertificate();
  size_t OpenConnections() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tovra::server
