#include "event_turns.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <string>
#include <vector>

namespace tovra::server {
namespace {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

// What ran, in order, with "wait" for each time the loop waited out a turn.
struct Trace {
  std::vector<std::string> steps;
  Clock::time_point firstRan{};
  std::vector<Clock::time_point> waitedUntil;
};

TEST(EventTurns, EverythingReadyRunsInOneWakeupAndWhatComesMeanwhileWaitsForTheNext) {
  net::io_context ioc;
  // Outstanding work, as a listener waiting for connections keeps: the loop
  // waits for more instead of running out.
  auto guard = net::make_work_guard(ioc);
  Trace t;
  net::post(ioc, [&] {
    t.steps.push_back("a");
    t.firstRan = Clock::now();
  });
  net::post(ioc, [&] { t.steps.push_back("b"); });
  constexpr std::chrono::microseconds kTurn(5000);
  RunInTurns(ioc, kTurn, [&](Clock::time_point until) {
    t.steps.push_back("wait");
    t.waitedUntil.push_back(until);
    // An event that arrives while the loop waits, as a connection would.
    if (t.waitedUntil.size() == 1) {
      net::post(ioc, [&] {
        t.steps.push_back("c");
        guard.reset();
      });
    }
  });
  EXPECT_EQ(t.steps, (std::vector<std::string>{"a", "b", "wait", "c"}));
  ASSERT_FALSE(t.waitedUntil.empty());
  EXPECT_GE(t.waitedUntil[0] - t.firstRan, kTurn);
}

TEST(EventTurns, ATurnOfZeroWakesAtEveryEventAndNeverWaits) {
  net::io_context ioc;
  Trace t;
  net::post(ioc, [&] {
    t.steps.push_back("a");
    net::post(ioc, [&] { t.steps.push_back("b"); });
  });
  RunInTurns(ioc, std::chrono::microseconds(0), [&](Clock::time_point) { t.steps.push_back("wait"); });
  EXPECT_EQ(t.steps, (std::vector<std::string>{"a", "b"}));
}

TEST(EventTurns, AStopEndsTheLoopAtOnceThoughWorkRemains) {
  net::io_context ioc;
  auto guard = net::make_work_guard(ioc);
  Trace t;
  net::post(ioc, [&] {
    t.steps.push_back("stop");
    ioc.stop();
  });
  RunInTurns(ioc, std::chrono::microseconds(1000), [&](Clock::time_point) { t.steps.push_back("wait"); });
  EXPECT_EQ(t.steps, (std::vector<std::string>{"stop"}));
}

}  // namespace
}  // namespace tovra::server
