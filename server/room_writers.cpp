/*
 * Gives the requests for one room code their turns in arrival order. Wait takes a free room at
 * once by creating its map entry, or else joins that entry's list on a timer that never expires by
 * itself. The Turn it returns calls Pass when destroyed, which wakes the head of the list or, with
 * nobody waiting, erases the entry.
 */
#include "room_writers.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>

namespace tovra::server {

Async<RoomWriters::Turn> RoomWriters::Wait(const std::string& code) {
  std::shared_ptr<boost::asio::steady_timer> timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, first] = rooms_.try_emplace(code);
    if (!first) {
      timer = std::make_shared<boost::asio::steady_timer>(co_await boost::asio::this_coro::executor,
                                                          boost::asio::steady_timer::time_point::max());
      it->second.push_back(Waiter{timer});
    }
  }
  // Woken by Pass, which cancels the wait on this coroutine's own executor,
  // so the wake-up cannot come before the wait has begun.
  if (timer) {
    boost::system::error_code ignored;
    co_await timer->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
  }
  co_return Turn(this, code);
}

void RoomWriters::Pass(const std::string& code) {
  std::shared_ptr<boost::asio::steady_timer> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(code);
    if (it == rooms_.end()) return;
    if (it->second.empty()) {
      rooms_.erase(it);
      return;
    }
    // The map entry stays while the turn changes hands, so a request arriving now queues instead
    // of finding the room free.
    next = std::move(it->second.front().timer);
    it->second.pop_front();
  }
  boost::asio::post(next->get_executor(), [next] { next->cancel(); });
}

}  // namespace tovra::server
