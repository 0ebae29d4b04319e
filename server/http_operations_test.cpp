// The HTTP layer as operations see it: draining on stop, slow links, the
// store going away, health and metrics, the proxy address, per-address caps.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <future>
#include <mutex>

#include <random>

#include "redis_pipeline.h"
#include "redis_room_store.h"
#include "room/room_transport.h"
#include "test_io.h"
#include "test_live_server.h"
#include "test_redis.h"

namespace tovra::server {
namespace {

using namespace live;

std::vector<uint8_t> SyncBody(const RoomResponse& member, uint64_t revision) {
  return EncodeRequest(RoomCommand::kSync, member.roomCode, member.memberToken, revision, std::nullopt, {});
}

MemberState FullState(uint32_t seed) {
  std::mt19937 rng(seed);
  MemberState s;
  s.userId = seed;
  for (uint32_t slot = 0; slot < 8; ++slot) {
    CandidateImage c{slot, std::vector<uint8_t>(kCandidateBytes)};
    for (uint8_t& b : c.pixels) b = static_cast<uint8_t>(rng());
    s.candidates.push_back(std::move(c));
  }
  return s;
}

TEST(RoomHttpOperations, StopFinishesRequestsInFlightAndClosesIdleLines) {
  ServerOptions o = Local();
  o.readTimeout = std::chrono::milliseconds(10000);  // far beyond the client's own patience below
  LiveServer s(o);
  const std::vector<uint8_t> create = CreateBody();
  const std::string request = HttpPost(std::string(create.begin(), create.end()));
  RawClient inFlight(s.Port()), idle(s.Port());
  inFlight.Send(request.substr(0, request.size() - 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both accepted, one half-read

  std::thread stopper([&] { s.StopAndWait(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  inFlight.Send(request.substr(request.size() - 10));
  const std::string answer = inFlight.ReadAll();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 40);
  EXPECT_EQ(RoomBody(answer).status, 0u);
  EXPECT_EQ(idle.ReadAll(), "") << "an idle line is closed within a second, not left to its read timeout";
  stopper.join();
  EXPECT_THROW(RawClient late(s.Port()), std::exception) << "no longer accepting";
}

// A proxy's connections that the kernel completed before the stop, with their
// requests sent, but that the server had not accepted yet: the proxy cannot
// pass a sent request on, so the draining server must answer them.
TEST(RoomHttpOperations, StopServesConnectionsNotYetAccepted) {
  net::io_context ioc;
  MemoryRoomStore store(RoomLifetimeMs(ServiceSettings{}));
  RoomService service(store, ServiceSettings{});
  ServerOptions o = Local();
  o.host = "127.0.0.1";
  o.logRequests = false;
  RoomHttpServer server(o, service, ioc);
  const std::vector<uint8_t> create = CreateBody();
  const std::string request = HttpPost(std::string(create.begin(), create.end()));
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int i = 0; i < 24; ++i) {  // more than the server keeps accepts outstanding
    waiting.push_back(std::make_unique<RawClient>(server.Port()));
    waiting.back()->Send(request);
  }
  server.Stop();  // before the server has run at all: nothing is accepted yet
  std::thread runner([&] { server.Run(); });
  for (auto& client : waiting) {
    const std::string answer = client->ReadAll();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << "'" << answer.substr(0, 40) << "'";
  }
  runner.join();
}

TEST(RoomHttpOperations, ASlowReaderGetsTheWholeListAndAStalledOneIsCut) {
  ServerOptions o = Local();
  o.writeIdleTimeout = std::chrono::milliseconds(300);
  o.sendBufferBytes = 16384;
  LiveServer s(o);
  const RoomResponse a = Post(s, EncodeRequest(RoomCommand::kCreate, "", "", 0, FullState(1), {}));
  const RoomResponse b = Post(s, EncodeRequest(RoomCommand::kJoin, a.roomCode, "", 0, FullState(2), {}));
  ASSERT_EQ(b.status, 0u);
  const std::vector<uint8_t> sync = SyncBody(a, 0);  // revision 0: the whole list, about 130 KB
  const std::string request = HttpPost(std::string(sync.begin(), sync.end()));

  // About 80 KB/s: the list takes well over a second, four times the idle timeout.
  RawClient slow(s.Port(), 4096);
  slow.Send(request);
  std::string answer;
  for (int i = 0; i < 400; ++i) {
    const std::string piece = slow.ReadSome(8192);
    if (piece.empty()) break;
    answer += piece;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const RoomResponse full = RoomBody(answer);
  ASSERT_TRUE(full.hasMembers);
  EXPECT_EQ(full.members.size(), 2u);
  EXPECT_EQ(full.members[1].state, FullState(2));

  RawClient stalled(s.Port(), 4096);
  stalled.Send(request);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const std::string cut = stalled.ReadAll();
  EXPECT_LT(cut.size(), answer.size()) << "a client that stops reading is cut after the idle timeout";
}

TEST(RoomHttpOperations, RedisOutageAnswers503AndTheServerRecovers) {
  TestRedis redis;
  RedisStoreOptions ro;
  ro.endpoint = *ParseRedisUrl(redis.Url());
  ro.timeout = std::chrono::milliseconds(300);
  LiveServer s(Quick(), RedisStoreAt(ro));
  const RoomResponse a = Post(s, CreateBody());
  ASSERT_EQ(a.status, 0u) << a.message;
  auto health = [&] { return RawExchange(s.AdminPort(), HttpGet("/healthz")).substr(0, 12); };
  auto syncFails = [&](const char* label) {
    try {
      PostRoomRequestBeast(s.Url(), SyncBody(a, a.revision));
      ADD_FAILURE() << label << ": answered while Redis is away";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), kServerUnavailable) << label;
    }
  };
  EXPECT_EQ(health(), "HTTP/1.1 200");

  redis.Pause();  // slow: commands time out
  syncFails("frozen");
  EXPECT_EQ(health(), "HTTP/1.1 503");
  redis.Resume();
  const RoomResponse back = Post(s, SyncBody(a, a.revision));
  EXPECT_EQ(back.status, 0u) << "the room survived the pause: " << back.message;
  EXPECT_FALSE(back.hasMembers);

  redis.Kill();  // gone: connections are refused
  syncFails("killed");
  EXPECT_NE(RawExchange(s.AdminPort(), HttpGet("/metrics")).find("tovra_room_store_up 0"), std::string::npos);
  redis.Start();  // a fresh, empty one on the same port
  bool recovered = false;
  for (int i = 0; i < 50 && !recovered; ++i) {
    try {
      recovered = Post(s, CreateBody()).status == 0;
    } catch (const std::runtime_error&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  EXPECT_TRUE(recovered);
  EXPECT_EQ(health(), "HTTP/1.1 200");
}

// A memory store that remembers which members it was told were heard from.
class NotingStore : public MemoryRoomStore {
 public:
  NotingStore() : MemoryRoomStore(RoomLifetimeMs(ServiceSettings{})) {}
  void NoteSeen(const std::string& code, const Seen& seen) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      noted_.push_back(std::string(seen.memberId));
    }
    MemoryRoomStore::NoteSeen(code, seen);
  }
  std::vector<std::string> Noted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return noted_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> noted_;
};

// An instance too far behind on its own work to answer in time says so at
// once, with a 503 that asks the client to come back, instead of taking the
// request on, though it still counts the Sync's member as seen; once it has
// caught up it serves again.
TEST(RoomHttpOperations, AnInstanceBehindOnItsWorkAnswersBusyAtOnceThenServesAgain) {
  ServerOptions o = Quick();
  o.shedLag = std::chrono::milliseconds(100);
  NotingStore* noting = nullptr;
  LiveServer s(o, [&noting](net::any_io_executor) {
    auto store = std::make_unique<NotingStore>();
    noting = store.get();
    return store;
  });
  const RoomResponse a = Post(s, CreateBody());
  ASSERT_EQ(a.status, 0u) << a.message;
  std::future<void> stalled = s.Stall(20, std::chrono::milliseconds(150));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a few lagging ticks
  const std::vector<uint8_t> sync = SyncBody(a, a.revision);
  const std::string busy = RawExchange(s.Port(), HttpPost(std::string(sync.begin(), sync.end())));
  EXPECT_EQ(busy.substr(0, 12), "HTTP/1.1 503") << busy.substr(0, 80);
  EXPECT_NE(busy.find("Retry-After: 1"), std::string::npos) << busy;
  EXPECT_NE(busy.find("server busy"), std::string::npos) << busy;
  EXPECT_EQ(noting->Noted(), std::vector<std::string>{a.selfMemberId});
  ASSERT_EQ(stalled.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // ticks on time again
  const RoomResponse back = Post(s, SyncBody(a, a.revision));
  EXPECT_EQ(back.status, 0u) << back.message;
  EXPECT_NE(RawExchange(s.AdminPort(), HttpGet("/metrics")).find("shed"), std::string::npos);
}

// A store that keeps the first request waiting for its clock, as a store
// that has fallen behind would.
class HeldStore : public MemoryRoomStore {
 public:
  HeldStore(net::any_io_executor executor, std::chrono::milliseconds hold)
      : MemoryRoomStore(RoomLifetimeMs(ServiceSettings{})), timer_(executor), hold_(hold) {}
  Async<uint64_t> NowMs() override {
    if (holding_.exchange(false)) {
      timer_.expires_after(hold_);
      co_await timer_.async_wait(net::use_awaitable);
    }
    co_return co_await MemoryRoomStore::NowMs();
  }

 private:
  net::steady_timer timer_;
  std::chrono::milliseconds hold_;
  std::atomic<bool> holding_{true};
};

// With every work slot taken for longer than a client should wait, the
// request in line is answered busy when its turn comes, newcomers at once
// meanwhile, and the instance serves again once the line is gone.
TEST(RoomHttpOperations, ALineThatWaitedTooLongIsShedAndThenServedAgain) {
  ServerOptions o = Quick();
  o.shedLag = std::chrono::milliseconds(500);
  o.maxInFlight = 1;
  LiveServer s(o, [](net::any_io_executor e) { return std::make_unique<HeldStore>(e, std::chrono::seconds(4)); });
  const std::vector<uint8_t> create = CreateBody();
  const std::string request = HttpPost(std::string(create.begin(), create.end()));
  const auto exchange = [&] {
    RawClient raw(s.Port(), 0, 8);
    raw.Send(request);
    return raw.ReadAll();
  };
  std::future<std::string> held = std::async(std::launch::async, exchange);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::future<std::string> inLine = std::async(std::launch::async, exchange);
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // the line's first has waited 2.8 s
  const std::string newcomer = exchange();
  EXPECT_EQ(newcomer.substr(0, 12), "HTTP/1.1 503") << newcomer.substr(0, 80);
  EXPECT_NE(newcomer.find("server busy"), std::string::npos) << newcomer;
  EXPECT_EQ(held.get().substr(0, 12), "HTTP/1.1 200");
  const std::string late = inLine.get();
  EXPECT_EQ(late.substr(0, 12), "HTTP/1.1 503") << "worked on after 4 s in line: " << late.substr(0, 80);
  EXPECT_NE(late.find("server busy"), std::string::npos) << late;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the line is gone
  EXPECT_EQ(Post(s, create).status, 0u);
}

// A Create from each of kBehindAFullLine clients: the first takes the one
// work slot the held store keeps, the second waits in line, and the rest
// arrive behind a full line.
constexpr size_t kBehindAFullLine = 40;
std::vector<std::unique_ptr<RawClient>> BehindAFullLine(LiveServer& s) {
  const std::vector<uint8_t> create = CreateBody();
  const std::string request = HttpPost(std::string(create.begin(), create.end()));
  std::vector<std::unique_ptr<RawClient>> clients;
  for (size_t i = 0; i < kBehindAFullLine; ++i) {
    clients.push_back(std::make_unique<RawClient>(s.Port(), 0, 8));
    clients.back()->Send(request);
    if (i < 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return clients;
}

void ExpectAllServed(std::vector<std::unique_ptr<RawClient>>& clients) {
  for (size_t i = 0; i < clients.size(); ++i) {
    const std::string answer = clients[i]->ReadAll();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << "client " << i << ": " << answer.substr(0, 80);
  }
}

ServerOptions OneSlotNoShedding() {
  ServerOptions o = Quick();
  o.shedLag = std::chrono::milliseconds(0);
  o.maxInFlight = 1;
  return o;
}

// Past capacity a request waits cheapest where the kernel keeps it, not
// accepted yet: once the line is as long as the work slots, the instance
// stops taking connections on, and takes them again as the line moves, so
// that every one is still served.
TEST(RoomHttpOperations, PastAFullLineConnectionsWaitUnacceptedAndAreAllServed) {
  LiveServer s(OneSlotNoShedding(),
               [](net::any_io_executor e) { return std::make_unique<HeldStore>(e, std::chrono::milliseconds(1500)); });
  std::vector<std::unique_ptr<RawClient>> clients = BehindAFullLine(s);
  EXPECT_LT(s.Server().OpenConnections(), kBehindAFullLine / 2) << "taken on while the line was full";
  ExpectAllServed(clients);
}

// The kernel's queue keeps a request only for part of what a client waits:
// past that the instance takes the connections on again, so that the line's
// bound can answer them busy instead of letting them time out unseen.
TEST(RoomHttpOperations, ConnectionsLeftUnacceptedTooLongAreTakenOnAgain) {
  LiveServer s(OneSlotNoShedding(),
               [](net::any_io_executor e) { return std::make_unique<HeldStore>(e, std::chrono::seconds(3)); });
  std::vector<std::unique_ptr<RawClient>> clients = BehindAFullLine(s);
  EXPECT_LT(s.Server().OpenConnections(), kBehindAFullLine / 2) << "the first ones waited only 0.3 s unaccepted";
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(s.Server().OpenConnections(), kBehindAFullLine) << "left unaccepted past half the line's bound";
  ExpectAllServed(clients);
}

// Taken on again past a full line, connections the kernel's queue held too
// long would wait in the line as well, and thousands of them inside make an
// instance that is behind slower still. With shedding on they are answered
// busy at once, long before the slot frees, and the one worked on still gets
// its answer.
TEST(RoomHttpOperations, ConnectionsTakenOnPastAFullLineAreAnsweredBusyAtOnce) {
  ServerOptions o = OneSlotNoShedding();
  o.shedLag = std::chrono::milliseconds(500);
  LiveServer s(o, [](net::any_io_executor e) { return std::make_unique<HeldStore>(e, std::chrono::seconds(4)); });
  std::vector<std::unique_ptr<RawClient>> clients = BehindAFullLine(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the queue held them 1.8 s, the slot 2.2 s
  size_t busy = 0;
  for (size_t i = 2; i < clients.size(); ++i) {
    clients[i]->SetTimeout(std::chrono::milliseconds(20));
    const std::string answer = clients[i]->ReadAll();
    if (answer.rfind("HTTP/1.1 503", 0) == 0 && answer.find("server busy") != std::string::npos) ++busy;
  }
  EXPECT_GE(busy, kBehindAFullLine / 2) << "taken on past a full line to wait in it";
  EXPECT_EQ(clients[0]->ReadAll().substr(0, 12), "HTTP/1.1 200");
}

// Sends one command to a test Redis and gives its reply as text.
std::string RedisCommand(const TestRedis& redis, std::vector<std::string_view> args) {
  IoThread io;
  RedisPipeline::Options o;
  o.host = "127.0.0.1";
  o.port = redis.Port();
  RedisPipeline pipeline(io.Executor(), o);
  const RedisReply r = io.Run(pipeline.Send(RedisPipeline::Format(args)));
  return r->str != nullptr ? std::string(r->str, r->len) : std::to_string(r->integer);
}

// A Redis that runs out of memory must refuse writes, and the room server then
// refuses the request with a message; a Redis that evicts keys instead could
// drop live rooms, and the server warns at start.
TEST(RoomHttpOperations, AFullRedisRefusesWithAMessageAndLosesNoRoom) {
  TestRedis redis;
  RedisStoreOptions ro;
  ro.endpoint = *ParseRedisUrl(redis.Url());
  ro.timeout = std::chrono::milliseconds(300);
  {
    IoThread io;
    RedisRoomStore store(io.Executor(), ro);
    for (const char* policy : {"volatile-ttl", "allkeys-lru", "noeviction"}) {
      RedisCommand(redis, {"CONFIG", "SET", "maxmemory-policy", policy});
      const std::string warning = io.Run(store.EvictionWarning());
      EXPECT_EQ(warning.empty(), std::string_view(policy) == "noeviction") << policy << ": " << warning;
      if (!warning.empty()) {
        EXPECT_NE(warning.find(policy), std::string::npos) << warning;
      }
    }
  }
  LiveServer s(Quick(), RedisStoreAt(ro));
  const RoomResponse a = Post(s, CreateBody());
  ASSERT_EQ(a.status, 0u) << a.message;
  RedisCommand(redis, {"CONFIG", "SET", "maxmemory", "1"});  // below what it already uses
  // Reading needs no memory: a Sync that writes nothing is still served.
  const RoomResponse quiet = Post(s, SyncBody(a, 0));
  EXPECT_EQ(quiet.status, 0u) << quiet.message;
  MemberState changed;
  changed.playerName = "changed";
  const RoomResponse full =
      Post(s, EncodeRequest(RoomCommand::kSync, a.roomCode, a.memberToken, a.revision, changed, {}));
  EXPECT_EQ(full.status, kStatusRefused);
  EXPECT_EQ(full.message, kStoreFullMessage);
  RedisCommand(redis, {"CONFIG", "SET", "maxmemory", "0"});
  const RoomResponse back = Post(s, SyncBody(a, 0));
  EXPECT_EQ(back.status, 0u) << "the room outlived the full Redis: " << back.message;
  EXPECT_EQ(back.members.size(), 1u);
}

TEST(RoomHttpOperations, MetricsCountRequestsRefusalsAndRooms) {
  LiveServer s(Quick());
  const RoomResponse a = Post(s, CreateBody());
  Post(s, EncodeRequest(RoomCommand::kJoin, "ZZZZZZZZ", "", 0, MemberState{}, {}));
  Post(s, SyncBody(a, a.revision));
  const std::string metrics = RawExchange(s.AdminPort(), HttpGet("/metrics"));
  for (const char* line : {
           "tovra_room_requests_total{command=\"create\",outcome=\"ok\"} 1\n",
           "tovra_room_requests_total{command=\"join\",outcome=\"no_room\"} 1\n",
           "tovra_room_requests_total{command=\"sync\",outcome=\"ok\"} 1\n",
           "tovra_room_refusals_total{reason=\"no_room\"} 1\n",
           "tovra_room_request_duration_seconds_bucket{le=\"+Inf\"} 3\n",
           "tovra_room_request_duration_seconds_count 3\n",
           "tovra_room_rooms 1\n",
           "tovra_room_members 1\n",
           "tovra_room_store_up 1\n",
       }) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(metrics.find("tovra_room_response_bytes_total 0\n"), std::string::npos);
  EXPECT_EQ(RawExchange(s.AdminPort(), HttpGet("/healthz")).rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(RawExchange(s.AdminPort(), HttpPost("", "/healthz")).rfind("HTTP/1.1 405", 0), 0u);
}

// A scrape asks the store, so the public listener serves neither; the
// operator's own serves nothing else.
TEST(RoomHttpOperations, HealthAndMetricsLiveOnTheAdminListenerOnly) {
  LiveServer s(Quick());
  ASSERT_NE(s.AdminPort(), 0u);
  ASSERT_NE(s.AdminPort(), s.Port());
  struct Case {
    bool admin;
    std::string request;
    const char* statusLine;
  };
  const Case cases[] = {
      {false, HttpGet("/metrics"), "HTTP/1.1 404"},
      {false, HttpGet("/healthz"), "HTTP/1.1 404"},
      {true, HttpGet("/metrics"), "HTTP/1.1 200"},
      {true, HttpGet("/healthz"), "HTTP/1.1 200"},
      {true, HttpPost(std::string(CreateBody().size(), 'x')), "HTTP/1.1 404"},
  };
  for (const Case& c : cases) {
    const std::string answer = RawExchange(c.admin ? s.AdminPort() : s.Port(), c.request);
    EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << (c.admin ? "admin " : "public ") << c.request.substr(0, 20);
  }
  EXPECT_EQ(s.Counts().rooms, 0u);
  ServerOptions none = Quick();
  none.adminPort = -1;
  LiveServer without(none);
  EXPECT_EQ(without.AdminPort(), 0u);
}

TEST(RoomHttpOperations, TheClientAddressComesFromTheProxyOnlyWhenTrusted) {
  ServiceSettings strict;
  strict.failedJoinsPerMinute = 2;
  const std::vector<uint8_t> join = EncodeRequest(RoomCommand::kJoin, "ZZZZZZZZ", "", 0, MemberState{}, {});
  const std::string body(join.begin(), join.end());
  auto failedJoin = [&](const LiveServer& s, const char* forwardedFor) {
    return RoomBody(
               RawExchange(s.Port(), HttpPost(body, "/api", std::string("X-Forwarded-For: ") + forwardedFor + "\r\n")))
        .message;
  };
  struct Case {
    const char* label;
    bool trustProxy;
    const char* third;  // X-Forwarded-For of the third failed Join, after two from "1.2.3.4, 10.0.0.1"
    const char* expected;
  };
  const Case cases[] = {
      {"trusted: same last hop shares the budget", true, "9.9.9.9, 10.0.0.1", kTooManyAttemptsMessage},
      {"trusted: another last hop has its own", true, "1.2.3.4, 10.0.0.2", kRoomMissingMessage},
      {"trusted: a forged first entry does not help", true, "10.0.0.2, 10.0.0.1", kTooManyAttemptsMessage},
      {"untrusted: the header is ignored", false, "10.0.0.9", kTooManyAttemptsMessage},
  };
  for (const Case& c : cases) {
    ServerOptions o = Quick();
    o.trustProxy = c.trustProxy;
    LiveServer s(o, {}, strict);
    failedJoin(s, "1.2.3.4, 10.0.0.1");
    failedJoin(s, "1.2.3.4, 10.0.0.1");
    EXPECT_EQ(failedJoin(s, c.third), c.expected) << c.label;
  }
}

TEST(RoomHttpOperations, ConnectionsPerAddressAreCappedUnlessBehindAProxy) {
  for (const bool trustProxy : {false, true}) {
    ServerOptions o = Local();
    o.maxConnectionsPerAddress = 2;
    o.trustProxy = trustProxy;
    LiveServer s(o);
    RawClient first(s.Port()), second(s.Port());
    first.Send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");  // make sure both are accepted before the third
    second.Send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string third = RawExchange(s.Port(), HttpGet("/x"));
    if (trustProxy) {
      EXPECT_EQ(third.rfind("HTTP/1.1 404", 0), 0u) << "every connection comes from the proxy";
    } else {
      EXPECT_EQ(third, "") << "refused without an answer";
    }
  }
}

}  // namespace
}  // namespace tovra::server
