#pragma once

#include <sys/types.h>

#include <string>

namespace tovra::server {

// A private redis-server on a loopback port for one test binary: no
// persistence, its working folder in a temporary directory removed at the end.
class TestRedis {
 public:
  TestRedis();
  ~TestRedis();
  TestRedis(const TestRedis&) = delete;
  TestRedis& operator=(const TestRedis&) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  // The same server on its Unix socket.
  std::string SocketUrl() const { return "unix://" + dir_ + "/redis.sock"; }
  // Freezes the server (it keeps its connections but answers nothing) and thaws it.
  void Pause();
  void Resume();
  // Kills it outright, and starts a fresh empty one on the same port.
  void Kill();
  void Start();

 private:
  int port_ = 0;
  pid_t pid_ = -1;
  std::string dir_;
};

}  // namespace tovra::server
