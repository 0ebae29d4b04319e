#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tovra::server {

// A token bucket per client address: `perMinute` events, refilled evenly.
// Players behind one internet-café address share a bucket, so the figure is
// generous; it only has to make guessing room codes hopeless.
class AddressBudget {
 public:
  explicit AddressBudget(uint32_t perMinute, size_t maxAddresses = 65536)
      : perMinute_(perMinute), maxAddresses_(maxAddresses) {}

  // True when the address has used up its budget; 0 per minute means unlimited.
  bool Exhausted(const std::string& address, uint64_t nowMs);
  void Charge(const std::string& address, uint64_t nowMs);

 private:
  struct Bucket {
    double tokens = 0;
    uint64_t atMs = 0;
  };
  Bucket& Refilled(const std::string& address, uint64_t nowMs);

  const uint32_t perMinute_;
  const size_t maxAddresses_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace tovra::server
