/*
 * Checks the slot queue on one thread: Takers starts named coroutines that take a slot and record
 * their name, and gives slots back on request. Both helpers run the ready handlers before
 * returning, so order can be compared straight afterwards.
 */
#include "work_slots.h"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

namespace tovra::server {
namespace {

namespace net = boost::asio;

// Each taker notes when it got its slot and holds it until told to give it back.
struct Takers {
  net::io_context ioc;
  // Declared after ioc and so destroyed before it: handlers still queued here go while their
  // io_context exists.
  WorkSlots slots;
  std::vector<std::string> order;

  explicit Takers(size_t n) : slots(n) {}

  void Start(const std::string& name) {
    net::co_spawn(
        ioc,
        [this, name]() -> Async<void> {
          co_await slots.Take();
          order.push_back(name);
        },
        net::detached);
    ioc.poll();
    // Once poll runs out of work the context is stopped, and without this the next poll would run
    // nothing.
    ioc.restart();
  }
  void Give() {
    slots.Give();
    ioc.poll();
    ioc.restart();
  }
};

TEST(WorkSlots, PastTheBoundRequestsWaitTheirTurnInTheOrderTheyCame) {
  Takers t(2);
  for (const char* name : {"a", "b", "c", "d"}) t.Start(name);
  EXPECT_EQ(t.order, (std::vector<std::string>{"a", "b"}));
  EXPECT_GT(t.slots.LongestWait().count(), 0) << "c waits";

  t.Give();
  EXPECT_EQ(t.order, (std::vector<std::string>{"a", "b", "c"}));
  // A newcomer waits behind d, who was there first.
  t.Start("e");
  t.Give();
  t.Give();
  EXPECT_EQ(t.order, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(t.slots.LongestWait().count(), 0);
}

TEST(WorkSlots, NoBoundNeverWaitsAndAbandonReleasesWhoStillWaits) {
  Takers unbounded(0);
  for (const char* name : {"a", "b", "c"}) unbounded.Start(name);
  EXPECT_EQ(unbounded.order.size(), 3u);

  Takers one(1);
  one.Start("a");
  one.Start("b");
  // Drops b from the queue, so the following Give leaves the slot free and c takes it without
  // waiting.
  one.slots.Abandon();
  one.Give();
  EXPECT_EQ(one.order, (std::vector<std::string>{"a"})) << "an abandoned waiter was resumed";
  one.Start("c");
  EXPECT_EQ(one.order, (std::vector<std::string>{"a", "c"})) << "the slot given back was lost";
}

}  // namespace
}  // namespace tovra::server
