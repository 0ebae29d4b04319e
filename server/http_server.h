#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tovra::server {

class RoomStore;

struct ServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 8730;         // 0 picks a free port
  std::string tlsCert, tlsKey;  // both set: serve HTTPS
  size_t maxConnections = 1024;
  std::chrono::milliseconds readTimeout{5000};   // whole request, headers and body
  std::chrono::milliseconds writeTimeout{5000};  // whole response
  int threads = 1;
  bool logRequests = true;
};

// POST /api over HTTP or HTTPS on Boost.Beast. Construction binds the socket
// (throws std::runtime_error on failure); Run serves until Stop.
class RoomHttpServer {
 public:
  RoomHttpServer(const ServerOptions& options, RoomStore& store);
  ~RoomHttpServer();
  RoomHttpServer(const RoomHttpServer&) = delete;
  RoomHttpServer& operator=(const RoomHttpServer&) = delete;

  uint16_t Port() const;
  bool Secure() const;
  // Blocks, running `threads` threads including the caller's, until Stop.
  void Run();
  // Safe from any thread and from a signal handler's completion.
  void Stop();
  // Stops on SIGINT or SIGTERM; call before Run.
  void StopOnSignals();
  size_t OpenConnections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovra::server
