#pragma once

#include "room_async.h"
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace tovra::server {

// A bound on the requests an instance works on at once. Past it a request
// waits its turn, first come first served, suspended and off the event
// loop: a busy loop's every turn runs every ready handler, so work taken on
// without bound makes each turn, and with it each store round trip, longer
// for everyone. Safe from several threads.
class WorkSlots {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WorkSlots(size_t slots) : free_(slots), bounded_(slots > 0) {}
  WorkSlots(const WorkSlots&) = delete;
  WorkSlots& operator=(const WorkSlots&) = delete;

  // Resumes once the caller holds a slot; it must Give it back.
  Async<void> Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!bounded_) co_return;
      if (free_ > 0 && waiting_.empty()) {
        --free_;
        co_return;
      }
    }
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
          std::unique_ptr<Waiter> w = std::make_unique<HandlerWaiter<decltype(handler)>>(std::move(handler));
          std::lock_guard<std::mutex> lock(mutex_);
          w->since = Clock::now();
          waiting_.push_back(std::move(w));
          // A slot given back between the check above and this lock.
          if (free_ > 0) HandOver();
        },
        boost::asio::use_awaitable);
  }

  void Give() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!bounded_) return;
    ++free_;
    HandOver();
  }

  size_t Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
  }

  // How long the first in line has waited; zero when nobody waits.
  Clock::duration LongestWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.empty() ? Clock::duration::zero() : Clock::now() - waiting_.front()->since;
  }

  // Drops whoever still waits: their requests are abandoned with the server.
  void Abandon() {
    std::deque<std::unique_ptr<Waiter>> gone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      gone.swap(waiting_);
    }
  }

 private:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void Resume() = 0;
    Clock::time_point since;
  };
  template <typename Handler>
  struct HandlerWaiter : Waiter {
    explicit HandlerWaiter(Handler h) : handler(std::move(h)) {}
    void Resume() override {
      const auto executor = boost::asio::get_associated_executor(handler);
      boost::asio::post(executor, [h = std::move(handler)]() mutable { h(); });
    }
    Handler handler;
  };

  // Under the lock: the first in line takes the free slot.
  void HandOver() {
    if (free_ == 0 || waiting_.empty()) return;
    --free_;
    std::unique_ptr<Waiter> next = std::move(waiting_.front());
    waiting_.pop_front();
    next->Resume();
  }

  std::mutex mutex_;
  size_t free_;
  const bool bounded_;
  std::deque<std::unique_ptr<Waiter>> waiting_;
};

}  // namespace tovra::server
