/*
 * Measures time in milliseconds on the steady clock's own epoch. Deadlines are turned back into
 * time points on that epoch, so they must be derived from NowMs(), not from calendar time.
 */
#include "room/room_clock.h"

#include <chrono>

namespace tovra {

uint64_t SteadyRoomClock::NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void SteadyRoomClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, uint64_t deadlineMs,
                                const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs));
  wake.wait_until(lock, deadline, done);
}

}  // namespace tovra
