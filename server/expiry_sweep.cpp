/*
 * Arms the next wait only once Expire has returned or thrown, and a cancelled wait ends the chain.
 */
#include "expiry_sweep.h"

#include <cstdio>
#include <exception>

namespace tovra::server {

void ExpirySweep::Start() {
  timer_.expires_after(std::chrono::seconds(1));
  timer_.async_wait([this](const boost::system::error_code& ec) {
    if (ec) return;
    try {
      store_.Expire();
    } catch (const std::exception& e) {
      // Logs when the returned count is 1, 61, 121.
      if (metrics_.SweepFailed() % 60 == 1) std::fprintf(stderr, "tovra-room: the expiry sweep failed: %s\n", e.what());
    }
    Start();
  });
}

}  // namespace tovra::server
