#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "room_store.h"

namespace tovra::server {

// This instance's copies of member states it has fetched or written, by
// member and the digest the room record keeps of the state: a record that
// names the same digest for the same member names the same bytes, so they
// need not cross from the store again. A list answer then fetches only the
// states that changed since this instance last saw them. Bounded in bytes;
// the entries used longest ago go first. Safe from any thread.
//
// An entry nobody used for `idle` goes too: members leave and their states
// are never asked for again, so a long-running instance would otherwise fill
// the whole bound with the states of members long gone, and keep that
// memory whatever its load.
class StateCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kIdle = std::chrono::minutes(5);

  explicit StateCache(size_t maxBytes, Clock::duration idle = kIdle,
                      std::function<Clock::time_point()> now = Clock::now)
      : maxBytes_(maxBytes), idle_(idle), now_(std::move(now)) {}

  // Null when this instance holds no such state.
  EncodedState Find(std::string_view memberId, std::string_view digest);
  void Put(std::string_view memberId, std::string_view digest, const EncodedState& state);
  size_t Bytes() const;

 private:
  struct Entry {
    std::string key;
    EncodedState state;
    Clock::time_point used;
  };
  static std::string Key(std::string_view memberId, std::string_view digest);
  // Under the lock; the entries used longest ago are at the back.
  void DropBack();
  void DropIdle(Clock::time_point now);

  const size_t maxBytes_;
  const Clock::duration idle_;
  const std::function<Clock::time_point()> now_;
  mutable std::mutex mutex_;
  size_t bytes_ = 0;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace tovra::server
