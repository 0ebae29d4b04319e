/*
 * Checks the kernel readings against real loopback sockets, and the slot counts and eviction order
 * against plain in-memory objects. The socket test holds connections unaccepted to watch the queue
 * fill and shrink. The registry test uses fake sessions that record each eviction, so both the
 * choice and the time passed along can be compared.
 */
#include "connection_admission.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tovra::server {
namespace {

// What the accept gate reads to know whether the kernel can still hold more.
TEST(ListenQueue, CountsTheHandshakesNotAcceptedYetAgainstTheBacklog) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  // The port stays zero, so bind lets the kernel pick a free one; getsockname then writes it back
  // into `at` for the clients to connect to.
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  socklen_t size = sizeof at;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
  EXPECT_FALSE(ReadListenQueue(listener)) << "a socket that does not listen has no queue";
  ASSERT_EQ(listen(listener, 8), 0);

  std::vector<int> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(socket(AF_INET, SOCK_STREAM, 0));
    // A blocking connect returns once the kernel has completed the handshake, so all three succeed
    // with no accept and stay in the queue.
    ASSERT_EQ(connect(clients.back(), reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  }
  std::optional<ListenQueue> q = ReadListenQueue(listener);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->waiting, 3u);
  EXPECT_EQ(q->capacity, 8u);

  // The byte must go out before the sleep: the age counts from its arrival, not from the accept
  // that follows.
  ASSERT_EQ(send(clients[0], "x", 1, 0), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int taken = accept(listener, nullptr, nullptr);
  ASSERT_GE(taken, 0);
  q = ReadListenQueue(listener);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->waiting, 2u) << "an accepted connection leaves the queue";
  const std::optional<std::chrono::milliseconds> waited = SinceLastReceived(taken);
  ASSERT_TRUE(waited);
  EXPECT_GE(waited->count(), 250) << "the request waited 300 ms unaccepted";
  EXPECT_LT(waited->count(), 5000);

  close(taken);
  for (int c : clients) close(c);
  close(listener);
}

TEST(AddressSlots, CapsEachAddressAndAnIpv6NetworkByItsSlash64) {
  AddressSlots slots(2);
  EXPECT_TRUE(slots.Take("203.0.113.9"));
  EXPECT_TRUE(slots.Take("203.0.113.9"));
  EXPECT_FALSE(slots.Take("203.0.113.9"));
  EXPECT_TRUE(slots.Take("203.0.113.10")) << "another address has its own share";
  slots.Give("203.0.113.9");
  EXPECT_TRUE(slots.Take("203.0.113.9")) << "a closed connection gives its slot back";

  // The first two share the groups 2001:db8:1:2 and fill that network's two slots, so ::77 is
  // refused; 2001:db8:1:3 differs within the first 64 bits and starts its own count.
  EXPECT_TRUE(slots.Take("2001:db8:1:2::1"));
  EXPECT_TRUE(slots.Take("2001:db8:1:2:ffff::9"));
  EXPECT_FALSE(slots.Take("2001:db8:1:2::77")) << "one /64 is one subscriber";
  EXPECT_TRUE(slots.Take("2001:db8:1:3::1"));
}

// Connections as the registry sees them; each records whether it was asked to close.
struct Fake {
  std::shared_ptr<SessionPresence> presence = std::make_shared<SessionPresence>();
  std::vector<int64_t> evicted;
  Fake(int64_t since, bool sentNothing) {
    presence->waitingSince = since;
    presence->sentNothing = sentNothing;
    // The callback holds `this`, so a Fake must stay in place for as long as the registry may
    // evict it.
    presence->evict = [this](int64_t at) { evicted.push_back(at); };
  }
};

TEST(SessionRegistry, TheSilentGiveWayFirstThenTheLongestWaiting) {
  SessionRegistry registry;
  Fake serving(0, false), partialOld(100, false), silentNew(300, true), silentOld(200, true), partialNew(400, false);
  for (Fake* f : {&serving, &partialOld, &silentNew, &silentOld, &partialNew}) registry.Enlist(f, f->presence);

  const std::vector<Fake*> order = {&silentOld, &silentNew, &partialOld, &partialNew};
  for (Fake* expected : order) {
    // Read before the eviction, because claiming the session resets `waitingSince` to 0.
    const int64_t since = expected->presence->waitingSince;
    ASSERT_TRUE(registry.EvictLongestWaiting());
    EXPECT_EQ(expected->evicted, std::vector<int64_t>{since}) << "asked with the wait it was chosen in";
    EXPECT_EQ(expected->presence->waitingSince, 0) << "claimed, so that the next newcomer picks another";
  }
  EXPECT_FALSE(registry.EvictLongestWaiting()) << "every connection left is busy serving";
  EXPECT_TRUE(serving.evicted.empty());

  registry.Discharge(&serving);
  // Eviction leaves a session enlisted until it is discharged, so of five only `serving` is gone.
  EXPECT_EQ(registry.Drains().size(), 4u);
}

}  // namespace
}  // namespace tovra::server
