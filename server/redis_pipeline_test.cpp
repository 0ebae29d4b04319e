// The shared Redis connection: replies reach the right waiter however many
// commands are in flight, and a silent or gone Redis fails them cleanly.
#include "redis_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "room_store.h"
#include "test_io.h"
#include "test_redis.h"

namespace tovra::server {
namespace {

namespace net = boost::asio;

enum class Transport { kTcp, kUnixSocket };

RedisPipeline::Options At(const TestRedis& redis, int db = 0, Transport transport = Transport::kTcp) {
  RedisPipeline::Options o;
  if (transport == Transport::kTcp) {
    o.host = "127.0.0.1";
    o.port = redis.Port();
  } else {
    o.socketPath = redis.SocketUrl().substr(std::string_view("unix://").size());
  }
  o.db = db;
  o.timeout = std::chrono::milliseconds(300);
  return o;
}

std::string Text(const RedisReply& r) {
  return r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ? std::string(r->str, r->len)
                                                                        : "(type " + std::to_string(r->type) + ")";
}

Async<std::string> SetThenGet(RedisPipeline& p, std::string key, std::string value) {
  std::string set = RedisPipeline::Format({"SET", key, value}), get = RedisPipeline::Format({"GET", key});
  co_await p.Send(std::move(set));
  co_return Text(co_await p.Send(std::move(get)));
}

// The same in one batch, whose replies come back in its order.
Async<std::string> SetAndGetTogether(RedisPipeline& p, std::string key, std::string value) {
  std::vector<std::string> both{RedisPipeline::Format({"SET", key, value}), RedisPipeline::Format({"GET", key})};
  std::vector<RedisReply> replies = co_await p.SendEach(std::move(both));
  if (replies.size() != 2 || Text(replies[0]) != "OK") co_return "(set failed)";
  co_return Text(replies[1]);
}

// Our own spelling of a command must be the one hiredis writes, byte for
// byte, for empty, binary and long arguments alike.
TEST(RedisPipelineFormat, SpellsCommandsAsHiredisDoes) {
  const std::string binary("a\r\n\0b", 6), big(100'000, 'x');
  const std::vector<std::vector<std::string_view>> cases = {
      {"PING"}, {"SET", "k", ""}, {"HMGET", "room:AB12", "v", "k:m1"}, {"SET", binary, big}, {}};
  for (const auto& args : cases) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (std::string_view a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    char* theirs = nullptr;
    const int n = redisFormatCommandArgv(&theirs, static_cast<int>(args.size()), argv.data(), lens.data());
    ASSERT_GE(n, 0);
    EXPECT_EQ(RedisPipeline::Format(args), std::string(theirs, static_cast<size_t>(n))) << args.size() << " arguments";
    redisFreeCommand(theirs);
  }
}

// Every behaviour holds on either way to reach Redis.
class RedisPipelineOver : public ::testing::TestWithParam<Transport> {};

TEST_P(RedisPipelineOver, EveryWaiterGetsTheReplyToItsOwnCommand) {
  TestRedis redis;
  IoThread io;
  RedisPipeline pipeline(io.Executor(), At(redis, 0, GetParam()));
  // Far more than one write or one read holds, and one value larger than the
  // read buffer; single commands and batches of two interleaved.
  constexpr int kCommands = 400;
  const std::string big(300 * 1024, 'x');
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < kCommands; ++i) {
    const std::string value = i == kCommands / 2 ? big : "v" + std::to_string(i);
    const std::string key = "k" + std::to_string(i);
    answers.push_back(net::co_spawn(io.Executor(),
                                    i % 2 ? SetAndGetTogether(pipeline, key, value) : SetThenGet(pipeline, key, value),
                                    net::use_future));
  }
  for (int i = 0; i < kCommands; ++i) {
    const std::string got = answers[static_cast<size_t>(i)].get();
    if (i == kCommands / 2) {
      EXPECT_EQ(got.size(), big.size());
    } else {
      EXPECT_EQ(got, "v" + std::to_string(i));
    }
  }
}

TEST_P(RedisPipelineOver, CommandsGoToTheEndpointsDatabase) {
  TestRedis redis;
  IoThread io;
  RedisPipeline db3(io.Executor(), At(redis, 3, GetParam())), db0(io.Executor(), At(redis, 0, GetParam()));
  EXPECT_EQ(io.Run(SetThenGet(db3, "only-in-3", "here")), "here");
  EXPECT_EQ(io.Run(db0.Send(RedisPipeline::Format({"EXISTS", "only-in-3"})))->integer, 0);
  EXPECT_EQ(io.Run(db3.Send(RedisPipeline::Format({"EXISTS", "only-in-3"})))->integer, 1);
}

TEST_P(RedisPipelineOver, ASilentOrGoneRedisFailsTheWaitersAndTheNextCommandDialsAgain) {
  TestRedis redis;
  IoThread io;
  RedisPipeline pipeline(io.Executor(), At(redis, 0, GetParam()));
  const std::string ping = RedisPipeline::Format({"PING"});
  ASSERT_EQ(Text(io.Run(pipeline.Send(ping))), "PONG");

  redis.Pause();
  std::vector<std::future<RedisReply>> waiting;
  for (int i = 0; i < 5; ++i) waiting.push_back(net::co_spawn(io.Executor(), pipeline.Send(ping), net::use_future));
  for (auto& w : waiting) {
    ASSERT_EQ(w.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "a command outlived its timeout";
    EXPECT_THROW(w.get(), StoreUnavailable);
  }
  redis.Resume();
  EXPECT_EQ(Text(io.Run(pipeline.Send(ping))), "PONG");

  redis.Kill();
  EXPECT_THROW(io.Run(pipeline.Send(ping)), StoreUnavailable);
  redis.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // past the pause after a failed connect
  EXPECT_EQ(Text(io.Run(pipeline.Send(ping))), "PONG");
}

// Redis's count of the reads it has done, over a connection of its own.
uint64_t ReadsRedisProcessed(IoThread& io, RedisPipeline& probe) {
  const std::string info = Text(io.Run(probe.Send(RedisPipeline::Format({"INFO", "stats"}))));
  const std::string key = "total_reads_processed:";
  const size_t at = info.find(key);
  if (at == std::string::npos) throw std::runtime_error("no read count in INFO stats");
  return std::stoull(info.substr(at + key.size()));
}

// A command that finds the connection idle waits out the gather window, and
// one sent meanwhile shares its write: Redis reads the two at once.
TEST_P(RedisPipelineOver, CommandsWithinTheGatherWindowReachRedisInOneRead) {
  TestRedis redis;
  IoThread io;
  RedisPipeline probe(io.Executor(), At(redis, 0, GetParam()));
  struct Case {
    std::chrono::microseconds gather;
    uint64_t reads;
  };
  // The second command comes 100 ms after the first: far inside the one window, far after the other's write.
  for (const Case& c : {Case{std::chrono::seconds(1), 1}, Case{std::chrono::microseconds(0), 2}}) {
    RedisPipeline::Options o = At(redis, 0, GetParam());
    o.gather = c.gather;
    o.timeout = std::chrono::seconds(3);
    RedisPipeline pipeline(io.Executor(), o);
    // Connected, so that the two commands below are all Redis reads from it.
    ASSERT_EQ(Text(io.Run(pipeline.Send(RedisPipeline::Format({"PING"})))), "PONG");
    const uint64_t before = ReadsRedisProcessed(io, probe);
    auto first = net::co_spawn(io.Executor(), pipeline.Send(RedisPipeline::Format({"SET", "a", "1"})), net::use_future);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto second =
        net::co_spawn(io.Executor(), pipeline.Send(RedisPipeline::Format({"SET", "b", "2"})), net::use_future);
    EXPECT_EQ(Text(first.get()), "OK");
    EXPECT_EQ(Text(second.get()), "OK");
    // The probe's own INFO is one read.
    EXPECT_EQ(ReadsRedisProcessed(io, probe) - before - 1, c.reads) << c.gather.count() << " us window";
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, RedisPipelineOver, ::testing::Values(Transport::kTcp, Transport::kUnixSocket),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return info.param == Transport::kTcp ? "Tcp" : "UnixSocket";
                         });

}  // namespace
}  // namespace tovra::server
