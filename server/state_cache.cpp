/*
 * Keeps encoded states in a list ordered by last use, with a hash index from key to list node.
 * Find and Put both move what they touch to the front and first drop entries idle too long, so
 * expiry happens only when the cache is used. The list, the index and the byte count must change
 * together under the mutex.
 */
#include "state_cache.h"

namespace tovra::server {

std::string StateCache::Key(std::string_view memberId, std::string_view digest) {
  std::string key;
  key.reserve(memberId.size() + 1 + digest.size());
  key.append(memberId).push_back('\0');
  key.append(digest);
  return key;
}

EncodedState StateCache::Find(std::string_view memberId, std::string_view digest) {
  if (digest.empty()) return nullptr;
  const std::string key = Key(memberId, digest);
  const Clock::time_point now = now_();
  std::lock_guard<std::mutex> lock(mutex_);
  DropIdle(now);
  const auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  it->second->used = now;
  // splice relinks the node without invalidating iterators, so the one held in index_ stays right.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->state;
}

void StateCache::Put(std::string_view memberId, std::string_view digest, const EncodedState& state) {
  if (digest.empty() || !state || state->empty() || state->size() > maxBytes_) return;
  std::string key = Key(memberId, digest);
  const Clock::time_point now = now_();
  std::lock_guard<std::mutex> lock(mutex_);
  DropIdle(now);
  if (const auto it = index_.find(key); it != index_.end()) {
    it->second->used = now;
    order_.splice(order_.begin(), order_, it->second);
    return;
  }
  order_.push_front(Entry{key, state, now});
  index_.emplace(std::move(key), order_.begin());
  bytes_ += state->size();
  while (bytes_ > maxBytes_) DropBack();
}

void StateCache::DropBack() {
  bytes_ -= order_.back().state->size();
  // The key is read from the entry itself, so the entry is popped last.
  index_.erase(order_.back().key);
  order_.pop_back();
}

void StateCache::DropIdle(Clock::time_point now) {
  while (!order_.empty() && now - order_.back().used >= idle_) DropBack();
}

size_t StateCache::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

}  // namespace tovra::server
