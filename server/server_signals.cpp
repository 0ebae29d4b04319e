/*
 * Runs the stop or reload callback when a process signal arrives, on the io_context given to the
 * signal set. One wait serves one signal, so Wait starts itself again after SIGHUP; a stop signal
 * or a cancelled wait ends the chain.
 */
#include "server_signals.h"

#include <csignal>
#include <cstdio>

namespace tovra::server {

void ServerSignals::Watch() {
  signals_.add(SIGINT);
  signals_.add(SIGTERM);
  signals_.add(SIGHUP);
  Wait();
}

void ServerSignals::Cancel() {
  boost::system::error_code ignored;
  signals_.cancel(ignored);
}

void ServerSignals::Wait() {
  // The handler keeps a bare `this`, so the object must outlive a pending wait.
  signals_.async_wait([this](const boost::system::error_code& ec, int signal) {
    if (ec) return;
    if (signal != SIGHUP) return stop_();
    if (!reload_) {
      std::fprintf(stderr, "tovra-room: SIGHUP ignored: no certificate to reload\n");
    } else if (const std::string error = reload_(); error.empty()) {
      std::fprintf(stderr, "tovra-room: certificate reloaded\n");
    } else {
      std::fprintf(stderr, "tovra-room: certificate not reloaded, keeping the old one: %s\n", error.c_str());
    }
    Wait();
  });
}

}  // namespace tovra::server
