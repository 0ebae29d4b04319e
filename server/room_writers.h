#pragma once

#include "room_async.h"
#include <boost/asio/steady_timer.hpp>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tovra::server {

// The requests of one room that this instance serves take their turn, first
// come first served: with optimistic commits, writers of one room that run at
// once make each other start again, and a member that sends many could make
// its teammates' changes lose every time. Other instances on the same store
// still race, as before.
class RoomWriters {
 public:
  class Turn {
   public:
    Turn(RoomWriters* owner, std::string code) : owner_(owner), code_(std::move(code)) {}
    Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), code_(std::move(other.code_)) {}
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (owner_) owner_->Pass(code_);
    }

   private:
    RoomWriters* owner_;
    std::string code_;
  };

  // Waits until the room's earlier requests here are done; the turn lasts as long as the object.
  Async<Turn> Wait(const std::string& code);

 private:
  struct Waiter {
    std::shared_ptr<boost::asio::steady_timer> timer;
  };
  void Pass(const std::string& code);

  std::mutex mutex_;
  // A room is here while one request has its turn; the list holds those
  // waiting. Usually none wait, and an empty list, unlike a deque, allocates nothing.
  std::unordered_map<std::string, std::list<Waiter>> rooms_;
};

}  // namespace tovra::server
