#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "room_metrics.h"
#include "room_store.h"

namespace tovra::server {

// Once a second, the store forgets the rooms whose lifetime ran out. A
// failure is counted and logged, at most once a minute, and the next sweep
// tries again.
class ExpirySweep {
 public:
  ExpirySweep(boost::asio::io_context& ioc, RoomStore& store, RoomMetrics& metrics)
      : timer_(ioc), store_(store), metrics_(metrics) {}
  void Start();
  void Stop() { timer_.cancel(); }

 private:
  boost::asio::steady_timer timer_;
  RoomStore& store_;
  RoomMetrics& metrics_;
};

}  // namespace tovra::server
