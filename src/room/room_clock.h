#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tovra {

// The room worker's sense of time. Tests replace it to run the worker loop
// step by step without real waiting.
class RoomClock {
 public:
  virtual ~RoomClock() = default;
  virtual uint64_t NowMs() = 0;
  // Waits on `wake` (the lock is held on entry and on return) until `done()`
  // is true or NowMs() reaches `deadlineMs`.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, uint64_t deadlineMs,
                         const std::function<bool()>& done) = 0;
};

class SteadyRoomClock : public RoomClock {
 public:
  uint64_t NowMs() override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, uint64_t deadlineMs,
                 const std::function<bool()>& done) override;
};

}  // namespace tovra
