/*
 * Keeps a token bucket per address string and refills it only when that address is next used, so
 * no timer is needed. TryCharge and Refund take the mutex and go through Refilled, which adds
 * missing buckets and calls MakeRoom first when the table is at capacity. They use the string as
 * given, so callers apply AddressKey beforehand if a network is to share one bucket.
 */
#include "address_budget.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <vector>

namespace tovra::server {

void AddressBudget::MakeRoom(uint64_t nowMs) {
  // A bucket that would be full by now equals a new one, so dropping it forgets no spending: at 3
  // a minute, 1 token left alone for 40 s is 1 + 2 = 3.
  std::erase_if(buckets_, [&](const auto& e) {
    return e.second.tokens + static_cast<double>(nowMs - std::min(nowMs, e.second.atMs)) * perMinute_ / 60000.0 >=
           perMinute_;
  });
  if (buckets_.size() < maxAddresses_) return;
  std::vector<uint64_t> times;
  times.reserve(buckets_.size());
  for (const auto& e : buckets_) times.push_back(e.second.atMs);
  const size_t drop = std::max<size_t>(1, buckets_.size() / 8);
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(drop - 1), times.end());
  const uint64_t cutoff = times[drop - 1];
  size_t dropped = 0;
  // Many buckets can share the cutoff time, so the count ends the loop: with 64 equal times, 8 go.
  for (auto it = buckets_.begin(); it != buckets_.end() && dropped < drop;) {
    if (it->second.atMs <= cutoff) {
      it = buckets_.erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
}

AddressBudget::Bucket& AddressBudget::Refilled(const std::string& address, uint64_t nowMs) {
  auto it = buckets_.find(address);
  if (it == buckets_.end()) {
    if (buckets_.size() >= maxAddresses_) MakeRoom(nowMs);
    it = buckets_.emplace(address, Bucket{static_cast<double>(perMinute_), nowMs}).first;
  }
  Bucket& b = it->second;
  const uint64_t elapsed = nowMs > b.atMs ? nowMs - b.atMs : 0;
  b.tokens = std::min<double>(perMinute_, b.tokens + static_cast<double>(elapsed) * perMinute_ / 60000.0);
  b.atMs = nowMs;
  return b;
}

// A refused attempt still updates the bucket's time, so an address that keeps trying does not
// become the oldest in MakeRoom.
bool AddressBudget::TryCharge(const std::string& address, uint64_t nowMs) {
  if (perMinute_ == 0 || address.empty()) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  Bucket& b = Refilled(address, nowMs);
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

void AddressBudget::Refund(const std::string& address, uint64_t nowMs) {
  if (perMinute_ == 0 || address.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Bucket& b = Refilled(address, nowMs);
  b.tokens = std::min<double>(perMinute_, b.tokens + 1.0);
}

std::string AddressKey(const std::string& address) {
  boost::system::error_code ec;
  const boost::asio::ip::address parsed = boost::asio::ip::make_address(address, ec);
  if (ec || !parsed.is_v6()) return address;
  const boost::asio::ip::address_v6 v6 = parsed.to_v6();
  // Must come before the /64 cut: mapped addresses all begin with eight zero bytes and would
  // otherwise share one key.
  if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace tovra::server
