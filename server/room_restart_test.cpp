// The real client's room worker, over the native transport, against a
// tovra-room that is stopped and started again on one Redis.
#include <gtest/gtest.h>

#include <mutex>

#include "redis_room_store.h"
#include "room/room_session.h"
#include "test_live_server.h"
#include "test_ports.h"
#include "test_redis.h"

namespace tovra::server {
namespace {

using namespace live;

// Every exchange a session makes, decoded on both sides.
class RecordingTransport {
 public:
  // Ends up with either a response or an error text; an answer that arrives but cannot be decoded
  // is logged as an error.
  struct Exchange {
    RoomRequest request;
    std::optional<RoomResponse> response;
    std::string error;
  };
  // The returned function keeps a pointer to this recorder, so the recorder must outlive the
  // session that uses it.
  RoomTransport Fn() {
    return [this](const std::wstring& url, const std::vector<uint8_t>& body) {
      Exchange e;
      e.request = DecodeRequest(body.data(), body.size());
      try {
        std::vector<uint8_t> out = PostRoomRequestBeast(url, body);
        e.response = DecodeResponse(out);
        Add(std::move(e));
        return out;
      } catch (const std::exception& ex) {
        e.error = ex.what();
        Add(std::move(e));
        // Passed on after logging, so the session meets the same failure as it would without the
        // recorder.
        throw;
      }
    };
  }
  // Returns a copy, because the session may go on adding exchanges while the test walks the log.
  std::vector<Exchange> Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.size();
  }

 private:
  void Add(Exchange e) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(std::move(e));
  }
  std::mutex mutex_;
  std::vector<Exchange> log_;
};

// One tovra-room process as far as the room is concerned: its own store
// object, rules and HTTP server; nothing but Redis carries over.
struct Instance {
  Instance(const std::string& redisUrl, uint16_t port) : server(Listen(port), RedisStoreAt(Options(redisUrl))) {}
  static RedisStoreOptions Options(const std::string& url) {
    RedisStoreOptions o;
    // The text must be one that ParseRedisUrl accepts, since the result is dereferenced unchecked.
    o.endpoint = *ParseRedisUrl(url);
    return o;
  }
  static ServerOptions Listen(uint16_t port) {
    ServerOptions o;
    o.port = port;
    o.shedLag = std::chrono::milliseconds(0);  // as Local(): no busy answers from a sanitized test's own lag
    return o;
  }
  LiveServer server;
};

// Polls up to 200 times, 50 ms apart, so about 10 s. A timeout marks the test as failed but does
// not end it: the caller gets the last snapshot and runs on.
template <typename Pred>
RoomSnapshot WaitFor(RoomSession& session, Pred pred, const char* what) {
  RoomSnapshot snap;
  // A guard against a hung test; the worker syncs every 750 ms.
  for (int i = 0; i < 200; ++i) {
    session.TakeSnapshot(snap);
    if (pred(snap)) return snap;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "timed out waiting for " << what << "; status: " << snap.statusText;
  return snap;
}

// The result points into snap, so it is valid only until that snapshot is assigned again or
// destroyed.
const RoomMember* Find(const RoomSnapshot& snap, const std::string& id) {
  for (const RoomMember& m : snap.members) {
    if (m.memberId == id) return &m;
  }
  return nullptr;
}

// Builds a room with a pairing and a pending hint, notes what both clients last saw, replaces the
// server process's objects, and then checks the traffic and the final view against those notes.
TEST(RoomRestart, MembersKeepTokensRevisionPairingAndHintAcrossARestart) {
  // Declared before the instances, so it outlives both and keeps the room while no server runs.
  TestRedis redis;
  // The second instance listens where the first did, as a restarted one does.
  const auto port = static_cast<uint16_t>(FreeLoopbackPort());
  auto first = std::make_unique<Instance>(redis.Url(), port);
  const std::wstring url = first->server.Url();

  // The recorders come before the sessions, so they are destroyed after them.
  RecordingTransport wireA, wireB;
  RoomSession a(wireA.Fn(), nullptr, url), b(wireB.Fn(), nullptr, url);
  MemberState stateA, stateB;
  stateA.userId = 1001;
  stateA.fingerprint = 0xAAAA;
  stateB.userId = 1002;
  stateB.fingerprint = 0xBBBB;
  a.SetLocalState(stateA);
  b.SetLocalState(stateB);

  a.Connect(true, L"");
  const RoomSnapshot created = WaitFor(
      a, [](const RoomSnapshot& s) { return s.connected; }, "create");
  b.Connect(false, std::wstring(created.roomCode.begin(), created.roomCode.end()));
  RoomSnapshot sa = WaitFor(
      a, [](const RoomSnapshot& s) { return s.members.size() == 2; }, "join");
  const std::string idA = sa.selfMemberId;
  RoomSnapshot sb = WaitFor(
      b, [](const RoomSnapshot& s) { return s.connected && s.members.size() == 2; }, "b");
  const std::string idB = sb.selfMemberId;

  // Pairing needs both sides. Whichever request is handled first only leaves a pairRequest; the
  // second finds it and sets pairedWith on both members.
  a.EnqueueAction(RoomActionKind::kPair, Find(sa, idB), -1, 0);
  b.EnqueueAction(RoomActionKind::kPair, Find(sb, idA), -1, 0);
  sa = WaitFor(
      a, [&](const RoomSnapshot& s) { return Find(s, idA) && Find(s, idA)->pairedWith == idB; }, "pairing");
  // Sent only once A has seen the pairing, so the view in which B finds the hint holds the pairing
  // too.
  a.EnqueueAction(RoomActionKind::kHint, Find(sa, idB), 5, 0xBBBB);
  sb = WaitFor(
      b, [&](const RoomSnapshot& s) { return Find(s, idB) && Find(s, idB)->hintId != 0; }, "the hint");
  const RoomMember before = *Find(sb, idB);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // settle: quiet Syncs only

  // Searches from the newest exchange back for one with status 0; gives an empty Exchange when
  // there is none.
  auto lastSuccess = [](RecordingTransport& wire) {
    const auto log = wire.Log();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->response && it->response->status == 0) return *it;
    }
    return RecordingTransport::Exchange{};
  };
  const auto beforeA = lastSuccess(wireA), beforeB = lastSuccess(wireB);
  // Exchanges from these indexes on are the ones judged against the notes above.
  const size_t markA = wireA.Count(), markB = wireB.Count();

  // The first server must be gone before the second can listen on the same port, and destroying it
  // also drops its store object, so only Redis remembers the room.
  first->server.StopAndWait();
  first.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Instance second(redis.Url(), port);
  // Past the worker's 1.5 s pause after a failed exchange, and a few Syncs more.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));

  for (auto [wire, mark, last] : {std::tuple{&wireA, markA, beforeA}, std::tuple{&wireB, markB, beforeB}}) {
    const auto log = wire->Log();
    // At least three exchanges must follow the mark, or the checks below would have too little to
    // judge.
    ASSERT_GT(log.size(), mark + 2);
    size_t errors = 0;
    bool firstAfter = true;
    // Starts at 0, so the message checks cover the time before the restart as well; the rest
    // begins at the mark.
    for (size_t i = 0; i < log.size(); ++i) {
      const auto& e = log[i];
      if (e.response && e.response->status != 0) {
        // No refusal may say that something does not exist (不存在) or has expired (过期), which is how
        // a lost room would show.
        EXPECT_EQ(e.response->message.find("不存在"), std::string::npos) << e.response->message;
        EXPECT_EQ(e.response->message.find("过期"), std::string::npos) << e.response->message;
      }
      if (i < mark) continue;
      if (!e.error.empty()) ++errors;
      // Joining again would create a new member with a new id and secret, so an unchanged token
      // shows that the client kept its membership.
      EXPECT_EQ(e.request.memberToken, last.request.memberToken) << "the token stays";
      if (e.response && e.response->status == 0 && firstAfter) {
        firstAfter = false;
        // Only the first success is compared. An equal revision means that no member was dropped,
        // turned inactive or changed during the gap, as each of these raises it. The member list
        // is sent only when the client's revision differs from the room's, so its absence confirms
        // the match.
        EXPECT_EQ(e.response->revision, last.response->revision) << "nothing in the room moved";
        EXPECT_FALSE(e.response->hasMembers);
      }
    }
    EXPECT_LE(errors, 1u) << "one transport error at most";
    // Without this, a client that got no successful answer would pass the loop unnoticed.
    EXPECT_FALSE(firstAfter) << "served again after the restart";
  }
  sb = WaitFor(
      b, [](const RoomSnapshot& s) { return s.connected; }, "b back");
  const RoomMember* after = Find(sb, idB);
  ASSERT_NE(after, nullptr);
  // Compares the whole member entry, not just the pairing and the hint.
  EXPECT_EQ(*after, before) << "pairing and pending hint as they were";
  EXPECT_TRUE(WaitFor(
                  a, [](const RoomSnapshot& s) { return s.connected; }, "a back")
                  .connected);
}

}  // namespace
}  // namespace tovra::server
