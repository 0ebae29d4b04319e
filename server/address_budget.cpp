#include "address_budget.h"

#include <algorithm>

namespace tovra::server {

AddressBudget::Bucket& AddressBudget::Refilled(const std::string& address, uint64_t nowMs) {
  auto it = buckets_.find(address);
  if (it == buckets_.end()) {
    if (buckets_.size() >= maxAddresses_) {
      // Full buckets carry no information; an attacker with more addresses than that gains a reset at most.
      std::erase_if(buckets_, [&](const auto& e) {
        return e.second.tokens + static_cast<double>(nowMs - std::min(nowMs, e.second.atMs)) * perMinute_ / 60000.0 >=
               perMinute_;
      });
      if (buckets_.size() >= maxAddresses_) buckets_.clear();
    }
    it = buckets_.emplace(address, Bucket{static_cast<double>(perMinute_), nowMs}).first;
  }
  Bucket& b = it->second;
  const uint64_t elapsed = nowMs > b.atMs ? nowMs - b.atMs : 0;
  b.tokens = std::min<double>(perMinute_, b.tokens + static_cast<double>(elapsed) * perMinute_ / 60000.0);
  b.atMs = nowMs;
  return b;
}

bool AddressBudget::Exhausted(const std::string& address, uint64_t nowMs) {
  if (perMinute_ == 0 || address.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return Refilled(address, nowMs).tokens < 1.0;
}

void AddressBudget::Charge(const std::string& address, uint64_t nowMs) {
  if (perMinute_ == 0 || address.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Bucket& b = Refilled(address, nowMs);
  b.tokens = std::max(0.0, b.tokens - 1.0);
}

}  // namespace tovra::server
