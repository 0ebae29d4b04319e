#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tovra::server {

// The key under which an address is budgeted and its connections counted:
// an IPv4 address as it is, an IPv6 one by its /64 (one subscriber's
// network: a single host there can use any of 2^64 addresses). IPv4 in IPv6
// (::ffff:a.b.c.d) counts as the IPv4 address. Anything else is kept as is.
std::string AddressKey(const std::string& address);

// A token bucket per client address: `perMinute` events, refilled evenly.
// Players behind one internet-café address share a bucket, so the figure is
// generous; it only has to make guessing room codes hopeless.
class AddressBudget {
 public:
  explicit AddressBudget(uint32_t perMinute, size_t maxAddresses = 65536)
      : perMinute_(perMinute), maxAddresses_(maxAddresses) {}

  // Takes one event from the address's budget at once: false when it is used
  // up. 0 per minute means unlimited. Checked and charged in one step, so
  // that attempts waiting on the store at the same time cannot all pass a
  // check that none of them has charged yet.
  bool TryCharge(const std::string& address, uint64_t nowMs);
  // Gives back what TryCharge took, for an attempt that turned out not to count.
  void Refund(const std::string& address, uint64_t nowMs);

 private:
  struct Bucket {
    double tokens = 0;
    uint64_t atMs = 0;
  };
  Bucket& Refilled(const std::string& address, uint64_t nowMs);

  // At capacity: drops the buckets that are full again, else the eighth that
  // was used longest ago. A flood of new addresses then forgets old ones
  // first instead of handing every address a fresh budget.
  void MakeRoom(uint64_t nowMs);

  const uint32_t perMinute_;
  const size_t maxAddresses_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace tovra::server
