#pragma once

#include "room_async.h"
#include <hiredis/hiredis.h>

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::server {

struct ReplyFree {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using RedisReply = std::unique_ptr<redisReply, ReplyFree>;

// One Redis connection that every request of an instance shares. Commands
// are written as they come, several per write while one is on its way, and
// replies are matched to them in order, so no thread ever waits for Redis.
// A command that gets no reply within the timeout fails on its own; when
// Redis sends nothing at all for that long, the connection is dropped and
// everything on it fails. The next command dials again, which is how an
// instance recovers when Redis comes back.
class RedisPipeline {
 public:
  struct Options {
    std::string host;
    int port = 6379;
    int db = 0;
    std::chrono::milliseconds timeout{1000};
    // After a failed connect, commands fail at once for this long instead of each waiting for its own.
    std::chrono::milliseconds retryPause{200};
    std::string socketPath = {};  // a Unix socket to dial instead of host and port, when not empty
    // How long a command that finds the connection idle waits for others to
    // go out with it; zero sends at the end of the event loop's turn.
    std::chrono::microseconds gather{0};
  };

  // The executor's context must outlive the pipeline.
  RedisPipeline(boost::asio::any_io_executor executor, Options options);
  ~RedisPipeline();
  RedisPipeline(const RedisPipeline&) = delete;
  RedisPipeline& operator=(const RedisPipeline&) = delete;

  // The command as Redis's protocol spells it, in one allocation.
  static std::string Format(std::span<const std::string_view> args);
  static std::string Format(std::initializer_list<std::string_view> args) {
    return Format(std::span<const std::string_view>(args.begin(), args.size()));
  }
  // Sends a formatted command and returns its reply; an error reply is a
  // reply. Throws StoreUnavailable when Redis cannot be reached, drops the
  // connection or does not answer in time.
  Async<RedisReply> Send(std::string command);
  // Several formatted commands in one write, so that Redis runs them one
  // right after the other; their replies in order. Fails as a whole.
  Async<std::vector<RedisReply>> SendEach(std::vector<std::string> commands);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tovra::server
