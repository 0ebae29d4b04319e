#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "room_store.h"

namespace tovra::server {

// Counters for GET /metrics, written in the Prometheus text format (there is
// no client library in Debian for C++, and the format is a few lines).
class RoomMetrics {
 public:
  // One answered POST /api. `outcome` is "ok" or the refusal's reason.
  void Request(uint32_t command, const std::string& outcome, double seconds, size_t bytesOut);
  void ConnectionRefused(const char* reason);
  // A connection closed before it sent a request, to make room or for its silence.
  void ConnectionCut(const char* reason);
  // Counts a failed expiry sweep; returns how many have failed so far.
  uint64_t SweepFailed();
  // `counts` is none when the store could not be asked.
  std::string Render(const std::optional<StoreCounts>& counts, size_t openConnections) const;

  static constexpr std::array<double, 11> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,   0.5,   1.0,  2.5};

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, uint64_t> requests_;  // (command, outcome)
  std::map<std::string, uint64_t> refusals_;
  std::map<std::string, uint64_t> connectionsRefused_;
  std::map<std::string, uint64_t> connectionsCut_;
  uint64_t sweepFailures_ = 0;
  std::array<uint64_t, kBuckets.size() + 1> latency_{};
  double latencySum_ = 0;
  uint64_t latencyCount_ = 0;
  uint64_t bytesOut_ = 0;
};

}  // namespace tovra::server
