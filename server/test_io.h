#pragma once

#include "room_async.h"
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>

namespace tovra::server {

// An io_context on a thread of its own, for plain threads (tests,
// benchmarks) that wait for the room rules or a store.
class IoThread {
 public:
  IoThread() : work_(boost::asio::make_work_guard(ioc_)), thread_([this] { ioc_.run(); }) {}
  ~IoThread() {
    work_.reset();
    ioc_.stop();
    thread_.join();
  }
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  boost::asio::any_io_executor Executor() { return ioc_.get_executor(); }
  // Blocks until the call completes; its exception comes out here.
  template <typename T>
  T Run(Async<T> call) {
    return boost::asio::co_spawn(ioc_, std::move(call), boost::asio::use_future).get();
  }

 private:
  boost::asio::io_context ioc_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

// Runs a call on `ioc` in this thread until it completes, for a single
// thread with a store that never waits (the memory store).
template <typename T>
T RunHere(boost::asio::io_context& ioc, Async<T> call) {
  auto done = boost::asio::co_spawn(ioc, std::move(call), boost::asio::use_future);
  ioc.restart();
  ioc.run();
  return done.get();
}

}  // namespace tovra::server
