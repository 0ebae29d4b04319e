#pragma once

#include <cstddef>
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
class StateCache {
 public:
  explicit StateCache(size_t maxBytes) : maxBytes_(maxBytes) {}

  // Null when this instance holds no such state.
  EncodedState Find(std::string_view memberId, std::string_view digest);
  void Put(std::string_view memberId, std::string_view digest, const EncodedState& state);
  size_t Bytes() const;

 private:
  struct Entry {
    std::string key;
    EncodedState state;
  };
  static std::string Key(std::string_view memberId, std::string_view digest);

  const size_t maxBytes_;
  mutable std::mutex mutex_;
  size_t bytes_ = 0;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace tovra::server
