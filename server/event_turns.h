#pragma once
// The event loop in turns: one wakeup takes every event that is ready, and
// the next waits until `turn` after it. At moderate load each event would
// otherwise wake the loop on its own, and on a small machine a wakeup (the
// switch into the process and back out) cost about as much as the request
// it woke for: one instance of two sharing a load woke 0.5 times a request
// and spent a sixth more CPU on each than one instance taking it all. In
// turns of a millisecond the instances woke 0.04-0.12 times a request. An event waits at
// most one turn more, and timers fire up to that late. A busy loop, whose
// work takes longer than a turn, never waits.
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <thread>

namespace tovra::server {

// Runs `ioc` until it is stopped or runs out of work; a `turn` of zero runs
// it as io_context::run does, waking at every event. `wait` sleeps until the
// time it is given (a test watches what arrives meanwhile).
template <typename Wait = void (*)(std::chrono::steady_clock::time_point)>
void RunInTurns(
    boost::asio::io_context& ioc, std::chrono::microseconds turn,
    Wait wait = [](std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }) {
  if (turn.count() <= 0) {
    ioc.run();
    return;
  }
  while (ioc.run_one() > 0) {
    const auto next = std::chrono::steady_clock::now() + turn;
    ioc.poll();
    if (ioc.stopped()) return;
    wait(next);
  }
}

}  // namespace tovra::server
