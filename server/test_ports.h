#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace tovra::server {

// A loopback port that nothing uses, for a test server that is stopped and
// started again on the same port. Chosen below the kernel's ephemeral range:
// the kernel hands ports from that range to every bind to port 0 and, as the
// source port, to every outgoing connection, so while the server is down its
// port can be taken by any connection on the machine (ctest runs two tests at
// once, some with a thousand connections open) and the restart's bind fails;
// or a client dialling the port meanwhile gets it as its own source port and
// is connected to itself. Below the range, only a program that names the
// port can take it.
inline int FreeLoopbackPort() {
  auto bindable = [](int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof a;
    // Without SO_REUSEADDR, so that a port still in TIME_WAIT is passed over too.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    return ok ? static_cast<int>(ntohs(a.sin_port)) : -1;
  };
  int low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
  if (low > 11000) {
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> pick(10000, low - 1);
    for (int i = 0; i < 200; ++i) {
      if (const int port = bindable(pick(rng)); port > 0) return port;
    }
  }
  // An unusual range leaves no room below it: any free port.
  if (const int port = bindable(0); port > 0) return port;
  throw std::runtime_error("no free port");
}

}  // namespace tovra::server
