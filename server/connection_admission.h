#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovra::server {

// The kernel's queue of connections on a listener that have completed their
// handshake but are not accepted yet.
struct ListenQueue {
  size_t waiting = 0;
  size_t capacity = 0;  // the backlog, as the kernel caps it
};
// Nothing where the kernel does not tell.
std::optional<ListenQueue> ReadListenQueue(int listener);
// How long ago a connection last received data: for one just accepted whose
// client sent its request at once, how long that waited in the queue.
std::optional<std::chrono::milliseconds> SinceLastReceived(int socket);

// Open connections per client address, an IPv6 address counted by its /64.
// Thread-safe.
class AddressSlots {
 public:
  explicit AddressSlots(size_t perAddress) : perAddress_(perAddress) {}
  // False when the address already holds its share.
  bool Take(const std::string& address);
  void Give(const std::string& address);

 private:
  const size_t perAddress_;
  std::mutex mutex_;
  std::unordered_map<std::string, size_t> open_;
};

// What the admission sees of one connection, from any thread. A connection
// waits from the moment it is accepted, or has answered, until a request has
// been read whole; `waitingSince` is when that began (0 while it serves).
struct SessionPresence {
  std::atomic<int64_t> waitingSince{0};
  std::atomic<bool> sentNothing{true};
  std::function<void()> drainIfIdle;
  // Closes the connection if it is still in the wait that began at the given time.
  std::function<void(int64_t)> evict;
};

// The connections of one listener, for the drain and for the connection cap.
class SessionRegistry {
 public:
  void Enlist(const void* session, std::shared_ptr<SessionPresence> presence);
  void Discharge(const void* session);
  // What asks every connection to end once it is idle.
  std::vector<std::function<void()>> Drains();
  // At the connection cap, a newcomer is worth more than the connection that
  // has waited longest for a request, first among those that sent nothing at
  // all: silent connections from a few addresses must not lock everyone out.
  // Claims that one (so that the next newcomer picks another), asks it to
  // close, and returns false when every connection is busy serving. Only a
  // full server pays for the scan.
  bool EvictLongestWaiting();

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, std::shared_ptr<SessionPresence>> sessions_;
};

}  // namespace tovra::server
