/*
 * Reads a listener's accept queue and a connection's time since last data from the kernel, and
 * keeps the shared counts and sessions that admission decides by. The address slots and the
 * session registry each guard their map with their own mutex. A successful Take is paired with one
 * Give, and Enlist with Discharge; eviction picks a session under the lock and calls it after.
 */
#include "connection_admission.h"

#include "address_budget.h"

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace tovra::server {

std::optional<ListenQueue> ReadListenQueue(int listener) {
#ifdef __linux__
  // On a listener the kernel reports its accept queue in these two fields.
  tcp_info info{};
  socklen_t size = sizeof info;
  // On a connected socket the same two fields count unacknowledged and selectively acknowledged
  // segments, so the state must be checked first.
  if (getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state != TCP_LISTEN) return {};
  return ListenQueue{info.tcpi_unacked, info.tcpi_sacked};
#else
  (void)listener;
  return {};
#endif
}

std::optional<std::chrono::milliseconds> SinceLastReceived(int socket) {
#ifdef __linux__
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return {};
  return std::chrono::milliseconds(info.tcpi_last_data_recv);
#else
  (void)socket;
  return {};
#endif
}

bool AddressSlots::Take(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t& n = open_[AddressKey(address)];
  if (n >= perAddress_) return false;
  ++n;
  return true;
}

void AddressSlots::Give(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = open_.find(AddressKey(address));
  // Erasing at zero keeps the map from growing with every address ever seen; an address without an
  // entry is ignored.
  if (it != open_.end() && --it->second == 0) open_.erase(it);
}

void SessionRegistry::Enlist(const void* session, std::shared_ptr<SessionPresence> presence) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_[session] = std::move(presence);
}

void SessionRegistry::Discharge(const void* session) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(session);
}

std::vector<std::function<void()>> SessionRegistry::Drains() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::function<void()>> drains;
  drains.reserve(sessions_.size());
  for (const auto& [session, presence] : sessions_) drains.push_back(presence->drainIfIdle);
  return drains;
}

bool SessionRegistry::EvictLongestWaiting() {
  std::shared_ptr<SessionPresence> victim;
  int64_t since = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool victimSentNothing = false;
    for (const auto& [session, presence] : sessions_) {
      const int64_t t = presence->waitingSince.load();
      if (t == 0) continue;
      const bool nothing = presence->sentNothing.load();
      // Silence outranks age: of waits since 100 (sent something), 300 and 200 (both silent), the
      // one since 200 wins.
      if (!victim || (nothing && !victimSentNothing) || (nothing == victimSentNothing && t < since)) {
        victim = presence;
        since = t;
        victimSentNothing = nothing;
      }
    }
    // The exchange succeeds only if the victim is still in the wait seen by the scan; a request
    // completed meanwhile keeps its connection.
    if (!victim || !victim->waitingSince.compare_exchange_strong(since, 0)) return false;
  }
  // Called with mutex_ released, so a callback that leads to Discharge cannot deadlock; `victim`
  // keeps the presence alive.
  victim->evict(since);
  return true;
}

}  // namespace tovra::server
