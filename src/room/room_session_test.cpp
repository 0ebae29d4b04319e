/*
 * Drives a real RoomSession, worker thread included, against a clock the tests move by hand and a
 * transport that answers from a script. The usual step is to push the answers, wake the worker
 * with Advance or a session call, and wait in Settle until it sleeps again; only then are the
 * recorded requests and the snapshot steady enough to check. The sleep length that Settle returns
 * shows what the worker is doing: 750 ms in a room, 1000 ms without one, 1500 ms after a failed
 * exchange.
 */
#include "room/room_session.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "room/room_wire.h"

namespace tovra {
namespace {

// Virtual time: the worker blocks in WaitUntil until the test advances the
// clock or signals the session, and the test can wait until the worker has
// gone back to sleep. Nothing here depends on real time.
class ManualClock : public RoomClock {
 public:
  uint64_t NowMs() override {
    std::lock_guard<std::mutex> g(m_);
    return now_;
  }
  // Entered with the session mutex held through `lock`. Each wake-up checks `done` and the
  // deadline again, so a wake that changes neither ends in another counted sleep with a shorter or
  // equal span.
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, uint64_t deadline,
                 const std::function<bool()>& done) override {
    for (;;) {
      if (done()) return;
      {
        std::lock_guard<std::mutex> g(m_);
        if (now_ >= deadline) return;
        // Advance learns the session's mutex and condition variable from here, so it can be used
        // only after the worker has slept once.
        sessionMutex_ = lock.mutex();
        wake_ = &wake;
        span_ = deadline - now_;
        asleep_ = true;
        ++sleeps_;
      }
      // The test may see `asleep_` before the wait below begins, but the session mutex is still
      // held, so Advance cannot notify too early.
      changed_.notify_all();
      wake.wait(lock);
      std::lock_guard<std::mutex> g(m_);
      asleep_ = false;
    }
  }
  // Blocks until the worker sleeps again after the test's last step; returns
  // how long that sleep would last if nothing woke it.
  uint64_t Settle() {
    std::unique_lock<std::mutex> g(m_);
    // A guard against a hung test, not a timing check: the worker normally settles at once.
    if (!changed_.wait_for(g, std::chrono::seconds(10), [this] { return asleep_ && sleeps_ > seen_; })) {
      ADD_FAILURE() << "the worker did not go back to sleep";
      return 0;
    }
    // Marks this sleep as used: the next Settle needs a newer one, and several sleeps before a
    // single Settle count as one.
    seen_ = sleeps_;
    return span_;
  }
  void Advance(uint64_t ms) {
    // Taking the session mutex first means time moves only while the worker is inside its wait or
    // outside the lock. Otherwise the notify could fall between the worker's deadline check and
    // its wait, and be lost. The order, session mutex and then `m_`, matches WaitUntil.
    std::unique_lock<std::mutex> session(*sessionMutex_);
    {
      std::lock_guard<std::mutex> g(m_);
      now_ += ms;
    }
    wake_->notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  uint64_t now_ = 1'000'000;
  uint64_t span_ = 0;
  uint64_t sleeps_ = 0, seen_ = 0;
  bool asleep_ = false;
  std::mutex* sessionMutex_ = nullptr;
  std::condition_variable* wake_ = nullptr;
};

// Answers requests from a script and keeps every decoded request. Hold()
// parks the next exchange in flight until Release().
class ScriptedTransport {
 public:
  struct Outcome {
    std::vector<uint8_t> body;
    std::string error;  // thrown instead when non-empty
  };

  RoomTransport Port() {
    // The port holds a bare `this`, so the transport must outlive any session that uses it.
    return [this](const std::wstring&, const std::vector<uint8_t>& body) { return Answer(body); };
  }
  void Push(std::vector<uint8_t> body) { Add({std::move(body), {}}); }
  void PushError(std::string message) { Add({{}, std::move(message)}); }
  void Hold() {
    std::lock_guard<std::mutex> g(m_);
    hold_ = true;
  }
  // Needs an earlier Hold. Without one, Answer sets and clears the flag under one unbroken lock,
  // and this would wait for ever.
  void AwaitInFlight() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [this] { return inFlight_; });
  }
  void Release() {
    std::lock_guard<std::mutex> g(m_);
    hold_ = false;
    cv_.notify_all();
  }
  std::vector<RoomRequest> Requests() {
    std::lock_guard<std::mutex> g(m_);
    return requests_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(m_);
    return requests_.size();
  }

 private:
  void Add(Outcome o) {
    std::lock_guard<std::mutex> g(m_);
    script_.push_back(std::move(o));
  }
  // Runs on the worker thread. The request is recorded before the hold and before the script is
  // consulted, so tests can see requests that are still in flight and those that fail.
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& body) {
    std::unique_lock<std::mutex> g(m_);
    requests_.push_back(DecodeRequest(body.data(), body.size()));
    inFlight_ = true;
    cv_.notify_all();
    // The wait gives up `m_`, so a test can push further answers while the exchange is parked.
    cv_.wait(g, [this] { return !hold_; });
    inFlight_ = false;
    // A request beyond the script fails as a broken exchange would, yet still shows in Count.
    if (script_.empty()) throw std::runtime_error("no scripted answer");
    Outcome o = std::move(script_.front());
    script_.pop_front();
    if (!o.error.empty()) throw std::runtime_error(o.error);
    return o.body;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Outcome> script_;
  std::vector<RoomRequest> requests_;
  bool hold_ = false, inFlight_ = false;
};

RoomMember Member(const std::string& id) {
  RoomMember m;
  m.memberId = id;
  m.active = true;
  return m;
}

// Builds an accepted answer. An empty code leaves token and own id empty too, which is how the
// tests answer a Leave; `hasMembers` false means the answer says nothing about members, not that
// the room is empty.
std::vector<uint8_t> Success(const std::string& code, uint64_t revision, std::vector<RoomMember> members = {},
                             bool hasMembers = true, std::string message = "ok") {
  RoomResponse r;
  r.message = std::move(message);
  r.roomCode = code;
  // The token names its room, \"ROOM0001\" giving \"tok-ROOM0001\", so a test can tell which
  // membership a request used.
  r.memberToken = code.empty() ? "" : "tok-" + code;
  r.selfMemberId = code.empty() ? "" : "me";
  r.revision = revision;
  r.hasMembers = hasMembers;
  r.members = std::move(members);
  return EncodeResponse(r);
}

// A readable answer that turns the request down, unlike PushError, where the exchange itself fails
// and the worker pauses for 1500 ms.
std::vector<uint8_t> Refusal(const std::string& message) {
  RoomResponse r;
  r.status = 2;
  r.message = message;
  return EncodeResponse(r);
}

MemberState NamedState(const std::string& name) {
  MemberState s;
  s.playerName = name;
  return s;
}

class RoomSessionTest : public ::testing::Test {
 protected:
  RoomSnapshot Snap() {
    // The result is ignored on purpose: with nothing new, `snap` keeps its earlier contents.
    session.TakeSnapshot(snap);
    return snap;
  }
  // Creates a room "ROOM0001" with the local member and one teammate.
  void CreateRoom() {
    session.SetLocalState(NamedState("me"));
    // Scripted before Connect, because the worker may send the Create at once.
    transport.Push(Success("ROOM0001", 10, {Member("me"), Member("mate")}));
    session.Connect(true, L"");
    ASSERT_EQ(clock->Settle(), 750u);
    ASSERT_TRUE(Snap().connected);
  }
  RoomRequest Last() { return transport.Requests().back(); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ScriptedTransport transport;
  // Declared after the clock and the transport, so it is destroyed first and its worker has ended
  // before they go.
  RoomSession session{transport.Port(), clock};
  RoomSnapshot snap;
};

TEST_F(RoomSessionTest, WithoutConnectNothingRuns) {
  session.Leave();
  RoomMember m = Member("x");
  session.EnqueueAction(RoomActionKind::kPair, &m, -1, 0);
  // Both generations are still 0, so there is nothing to take.
  EXPECT_FALSE(session.TakeSnapshot(snap));
  session.Stop();
  EXPECT_EQ(transport.Count(), 0u);
}

TEST_F(RoomSessionTest, CreateThenSyncsSendStateOnlyWhenItChanged) {
  CreateRoom();
  RoomRequest create = Last();
  EXPECT_EQ(create.command, 1u);
  EXPECT_TRUE(create.hasState);
  EXPECT_EQ(create.state.playerName, "me");
  EXPECT_TRUE(create.roomCode.empty());
  EXPECT_EQ(create.action.id, 0u);
  EXPECT_EQ(snap.roomCode, "ROOM0001");
  EXPECT_EQ(snap.selfMemberId, "me");
  EXPECT_EQ(snap.statusText, kConnectedStatus);
  EXPECT_EQ(snap.members.size(), 2u);

  // The answer is marked as carrying no members, so its empty list must not replace the two
  // already known.
  transport.Push(Success("ROOM0001", 10, {}, false, "同步"));
  clock->Advance(750);
  EXPECT_EQ(clock->Settle(), 750u);
  RoomRequest sync = Last();
  EXPECT_EQ(sync.command, 3u);
  EXPECT_FALSE(sync.hasState) << "unchanged state is not re-sent";
  EXPECT_EQ(sync.memberToken, "tok-ROOM0001");
  EXPECT_EQ(sync.revision, 10u);
  ASSERT_TRUE(session.TakeSnapshot(snap));
  EXPECT_EQ(snap.members.size(), 2u) << "hasMembers 0 keeps the list";
  EXPECT_EQ(snap.statusText, "同步");

  session.SetLocalState(NamedState("me, changed"));
  transport.Push(Success("ROOM0001", 11, {}, false));
  // Two answers are needed: the first Sync carries the changed state, and the second shows that it
  // is not repeated.
  transport.Push(Success("ROOM0001", 11, {}, false));
  clock->Advance(750);
  clock->Settle();
  EXPECT_TRUE(Last().hasState);
  EXPECT_EQ(Last().state.playerName, "me, changed");
  clock->Advance(750);
  clock->Settle();
  EXPECT_FALSE(Last().hasState);
  // Each Sync reports the revision from the answer before it: 10 after the Create, 11 from here
  // on.
  EXPECT_EQ(Last().revision, 11u);
}

TEST_F(RoomSessionTest, StateRefusedByTheServerIsSentAgain) {
  CreateRoom();
  session.SetLocalState(NamedState("new"));
  // The refusal leaves the new state unsent, so the second Sync must carry it although nothing
  // changed in between.
  transport.Push(Refusal("稍后再试"));
  transport.Push(Success("ROOM0001", 12, {}, false));
  clock->Advance(750);
  clock->Settle();
  EXPECT_TRUE(Last().hasState);
  clock->Advance(750);
  clock->Settle();
  EXPECT_TRUE(Last().hasState) << "only an accepted state counts as sent";
}

TEST_F(RoomSessionTest, RefusedJoinLeavesNoRoom) {
  transport.Push(Refusal("房间不存在"));
  session.Connect(false, L"ABCD2345");
  EXPECT_EQ(clock->Settle(), 1000u) << "idle: no token";
  EXPECT_EQ(Last().command, 2u);
  EXPECT_EQ(Last().roomCode, "ABCD2345");
  Snap();
  EXPECT_EQ(snap.statusText, "房间不存在");
  EXPECT_TRUE(snap.roomCode.empty());
  EXPECT_FALSE(snap.connected);
  clock->Advance(1000);
  clock->Settle();
  // A refused Join is finished, whereas one whose exchange failed is repeated.
  EXPECT_EQ(transport.Count(), 1u) << "no Sync without a room";
}

TEST_F(RoomSessionTest, RefusalsDropTheRoomOnlyWhenMembershipIsGone) {
  struct Case {
    const char* message;
    bool dropped;
  };
  // All three refusals have the same status, so the session can tell them apart only by their
  // text.
  const Case cases[] = {{"成员身份已过期", true}, {"房间不存在或已解散", true}, {"服务器忙", false}};
  for (const Case& c : cases) {
    // A transport, clock and session for each case, declared in this order so that the session is
    // destroyed first.
    ScriptedTransport t;
    auto clk = std::make_shared<ManualClock>();
    RoomSession s(t.Port(), clk);
    t.Push(Success("ROOM0001", 1, {Member("me")}));
    s.Connect(true, L"");
    clk->Settle();
    // Must be scripted before the action, which wakes the worker immediately.
    t.Push(Refusal(c.message));
    RoomMember mate = Member("mate");
    s.EnqueueAction(RoomActionKind::kPair, &mate, -1, 0);
    const uint64_t span = clk->Settle();  // the action woke the worker; its Sync was refused
    RoomSnapshot sn;
    s.TakeSnapshot(sn);
    EXPECT_EQ(sn.statusText, c.message);
    // A refusal clears `connected` even when the room and its members are kept.
    EXPECT_FALSE(sn.connected);
    EXPECT_EQ(sn.roomCode.empty(), c.dropped) << c.message;
    EXPECT_EQ(sn.members.empty(), c.dropped) << c.message;

    // Used only if the room was kept. That gives Create, refused Sync and new Sync, 3 requests; a
    // dropped room stops at 2.
    t.Push(Success("ROOM0001", 2, {}, false));
    EXPECT_EQ(span, c.dropped ? 1000u : 750u) << c.message;
    clk->Advance(span);
    clk->Settle();
    EXPECT_EQ(t.Count(), c.dropped ? 2u : 3u) << c.message;
    if (!c.dropped) {
      EXPECT_EQ(t.Requests().back().action.id, 0u) << "a refused action is consumed";
    }
  }
}

TEST_F(RoomSessionTest, FailedJoinPausesThenRetriesByItself) {
  transport.PushError(kConnectionLost);
  session.SetLocalState(NamedState("me"));
  session.Connect(false, L"ABCD2345");
  EXPECT_EQ(clock->Settle(), 1500u);
  Snap();
  EXPECT_EQ(snap.statusText, kConnectionLost);
  EXPECT_FALSE(snap.connected);

  RoomMember mate = Member("mate");
  session.EnqueueAction(RoomActionKind::kPair, &mate, -1, 0);  // not connected: ignored, wakes nothing
  clock->Advance(1499);
  // The advance wakes the worker 1 ms early, 1500 - 1499, and it goes back to sleep without
  // sending.
  EXPECT_EQ(clock->Settle(), 1u);
  EXPECT_EQ(transport.Count(), 1u);

  transport.Push(Success("ABCD2345", 3, {Member("me")}));
  clock->Advance(1);
  EXPECT_EQ(clock->Settle(), 750u);
  // The second Join comes from the worker alone; the test never calls Connect again.
  ASSERT_EQ(transport.Count(), 2u);
  EXPECT_EQ(Last().command, 2u);
  EXPECT_EQ(Last().roomCode, "ABCD2345");
  EXPECT_TRUE(Last().hasState);
  EXPECT_TRUE(Snap().connected);
}

TEST_F(RoomSessionTest, NewCommandDoesNotShortenTheFailurePause) {
  CreateRoom();
  transport.PushError(kServerUnavailable);
  clock->Advance(750);
  EXPECT_EQ(clock->Settle(), 1500u);
  EXPECT_EQ(Snap().roomCode, "ROOM0001") << "a failed Sync keeps the room";
  EXPECT_FALSE(snap.connected);
  session.Connect(false, L"OTHER002");
  // Connect wakes the worker, but no time has passed, so the whole pause is still left. The 2
  // requests are the Create and the failed Sync.
  EXPECT_EQ(clock->Settle(), 1500u) << "still pausing";
  EXPECT_EQ(transport.Count(), 2u);
}

TEST_F(RoomSessionTest, NinthQueuedActionIsDroppedAndTheRestGoOutInOrder) {
  CreateRoom();
  RoomMember mate = Member("mate");
  transport.Hold();
  session.EnqueueAction(RoomActionKind::kHint, &mate, 0, 99);
  transport.AwaitInFlight();  // action 1 is in flight and still queued
  // Eight more actions follow the first, which still fills a place. Seven fit, making 8, and the
  // last one, with i = 8, is dropped.
  for (int i = 1; i < 9; ++i) session.EnqueueAction(RoomActionKind::kHint, &mate, i % 8, 99);
  // One answer more than needed, so that a ninth action, if sent, would succeed and show up in the
  // count.
  for (int i = 0; i < 9; ++i) transport.Push(Success("ROOM0001", 10, {}, false));
  transport.Release();
  // A single Settle is enough only because the worker empties the queue without sleeping between
  // actions.
  clock->Settle();
  const std::vector<RoomRequest> reqs = transport.Requests();
  // The Create and the 8 actions.
  ASSERT_EQ(reqs.size(), 1u + 8u);
  for (uint64_t i = 0; i < 8; ++i) {
    EXPECT_EQ(reqs[1 + i].action.id, i + 1);
    EXPECT_EQ(reqs[1 + i].action.kind, 2u);
    EXPECT_EQ(reqs[1 + i].action.target, "mate");
    EXPECT_EQ(reqs[1 + i].action.fingerprint, 99u);
  }
}

TEST_F(RoomSessionTest, ActionOfAFailedExchangeIsSentAgain) {
  CreateRoom();
  RoomMember mate = Member("mate");
  // A broken exchange leaves the action queued under its id, so both Syncs carry id 1. A refused
  // one, by contrast, is used up.
  transport.PushError(kReadFailed);
  session.EnqueueAction(RoomActionKind::kHint, &mate, -2, 5);
  EXPECT_EQ(clock->Settle(), 1500u);
  transport.Push(Success("ROOM0001", 10, {}, false));
  clock->Advance(1500);
  clock->Settle();
  const std::vector<RoomRequest> reqs = transport.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].action.id, 1u);
  EXPECT_EQ(reqs[2].action.id, 1u);
  EXPECT_EQ(reqs[2].action.slot, -2);
}

TEST_F(RoomSessionTest, ConnectDuringASyncLeavesTheOldRoomFirst) {
  CreateRoom();
  // Held before the clock moves, so that the Sync is sure to be in flight when Connect is called.
  transport.Hold();
  transport.Push(Success("ROOM0001", 11, {Member("me"), Member("mate"), Member("third")}));
  clock->Advance(750);
  transport.AwaitInFlight();
  session.Connect(false, L"ROOM0002");
  transport.Push(Success("", 0, {}, false));  // the Leave
  transport.Push(Success("ROOM0002", 1, {Member("me")}));
  transport.Release();
  clock->Settle();
  const std::vector<RoomRequest> reqs = transport.Requests();
  // Create, Sync, Leave and Join, in that order.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[1].command, 3u);
  EXPECT_EQ(reqs[2].command, 4u);
  EXPECT_EQ(reqs[2].roomCode, "ROOM0001");
  EXPECT_EQ(reqs[2].memberToken, "tok-ROOM0001");
  EXPECT_EQ(reqs[2].revision, 11u) << "the Sync's answer was applied first";
  EXPECT_FALSE(reqs[2].hasState);
  EXPECT_EQ(reqs[3].command, 2u);
  EXPECT_EQ(reqs[3].roomCode, "ROOM0002");
  // Token and revision belong to the room just left; the Join starts without either.
  EXPECT_TRUE(reqs[3].memberToken.empty());
  EXPECT_EQ(reqs[3].revision, 0u);
  // The new room has not seen the local state, so it goes out again although it is unchanged.
  EXPECT_TRUE(reqs[3].hasState);
  Snap();
  EXPECT_EQ(snap.roomCode, "ROOM0002");
  EXPECT_EQ(snap.members.size(), 1u);
}

TEST_F(RoomSessionTest, LeaveEmptiesTheRoomAndStopsSyncing) {
  CreateRoom();
  transport.Push(Success("", 0, {}, false, "已退出房间"));
  session.Leave();
  EXPECT_EQ(clock->Settle(), 1000u);
  EXPECT_EQ(Last().command, 4u);
  Snap();
  EXPECT_TRUE(snap.roomCode.empty());
  EXPECT_TRUE(snap.members.empty());
  EXPECT_FALSE(snap.connected);
  RoomMember mate = Member("mate");
  session.EnqueueAction(RoomActionKind::kPair, &mate, -1, 0);
  clock->Advance(1000);
  clock->Settle();
  // The action is ignored because the session is no longer connected, and the elapsed idle sleep
  // sends nothing, leaving Create and Leave.
  EXPECT_EQ(transport.Count(), 2u);
}

TEST_F(RoomSessionTest, StopInARoomSendsExactlyOneLeave) {
  CreateRoom();
  transport.Push(Success("", 0, {}, false));
  // Stop joins the worker, so the requests are final without a Settle. The fixture's destructor
  // stops the session again and finds no thread.
  session.Stop();
  const std::vector<RoomRequest> reqs = transport.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].command, 4u);
  EXPECT_EQ(reqs[1].memberToken, "tok-ROOM0001");
  EXPECT_FALSE(reqs[1].hasState);
  EXPECT_EQ(reqs[1].action.id, 0u);
}

// A membership kept the way the program keeps it across a crash, in memory.
class KeptMembership : public MembershipMemory {
 public:
  void Remember(const std::string& roomCode, const std::string& memberToken) override {
    std::lock_guard<std::mutex> g(m_);
    code_ = roomCode;
    token_ = memberToken;
  }
  std::string Recall(const std::string& roomCode) override {
    std::lock_guard<std::mutex> g(m_);
    // An exact comparison: the session has to ask with the same spelling it stored.
    return roomCode == code_ ? token_ : std::string();
  }
  // Remember takes the lock itself; taking it here as well would deadlock.
  void Forget() override { Remember("", ""); }
  std::string Kept() {
    std::lock_guard<std::mutex> g(m_);
    return code_ + " " + token_;
  }

 private:
  std::mutex m_;
  std::string code_, token_;
};

// After a crash the old entry is still in the room; a Join into that room
// proves with the kept token that it is the same player. A Join elsewhere,
// and a program that left or was told its membership is gone, send none.
TEST(RoomSessionMembership, AJoinAfterACrashCarriesTheKeptTokenAndNothingElseDoes) {
  auto memory = std::make_shared<KeptMembership>();
  {
    auto clock = std::make_shared<ManualClock>();
    ScriptedTransport transport;
    RoomSession crashed{transport.Port(), clock};
    crashed.SetMembershipMemory(memory);
    transport.Push(Success("ROOM0001", 10));
    // Typed in lower case, while the answer spells the code \"ROOM0001\"; the membership is kept
    // under the server's spelling.
    crashed.Connect(false, L"room0001");
    clock->Settle();
    EXPECT_EQ(transport.Requests().back().memberToken, "") << "nothing kept yet";
    EXPECT_EQ(memory->Kept(), "ROOM0001 tok-ROOM0001");
    transport.Push(Success("", 0, {}, false));
    crashed.Stop();
    // Code and token are both empty, leaving just the separating space.
    EXPECT_EQ(memory->Kept(), " ") << "a program that ends and leaves forgets";
  }
  memory->Remember("ROOM0001", "tok-ROOM0001");  // what a crash instead of that end leaves

  auto clock = std::make_shared<ManualClock>();
  ScriptedTransport transport;
  RoomSession next{transport.Port(), clock};
  next.SetMembershipMemory(memory);
  // This refusal does not say that a membership is gone, so the kept token must survive it for the
  // Join that follows.
  transport.Push(Refusal("尝试次数过多，请一分钟后再试"));
  next.Connect(false, L"ROOM0002");
  clock->Settle();
  EXPECT_EQ(transport.Requests().back().memberToken, "") << "another room gets no token";
  transport.Push(Success("ROOM0001", 12));
  // KeptMembership compares exactly, so the token is found only if the typed code is brought to
  // the server's spelling before Recall.
  next.Connect(false, L"room0001");
  clock->Settle();
  EXPECT_EQ(transport.Requests().back().command, 2u);
  EXPECT_EQ(transport.Requests().back().memberToken, "tok-ROOM0001") << "the same room, as typed";
  transport.Push(Success("", 0, {}, false, "已退出房间"));
  next.Leave();
  clock->Settle();
  EXPECT_EQ(memory->Kept(), " ") << "a Leave forgets";
  next.Stop();
}

TEST_F(RoomSessionTest, GenerationMovesWithEveryPublish) {
  session.Connect(true, L"");
  // Keeping the returned span lets the test step over the pause without naming its length.
  const uint64_t pause = clock->Settle();  // the Create failed: nothing scripted
  ASSERT_TRUE(session.TakeSnapshot(snap));
  EXPECT_EQ(snap.statusText, "no scripted answer");
  EXPECT_FALSE(session.TakeSnapshot(snap)) << "nothing new";
  // The retry fails the same way; the same text is still news to the panel.
  clock->Advance(pause);
  clock->Settle();
  ASSERT_TRUE(session.TakeSnapshot(snap));
  EXPECT_EQ(snap.statusText, "no scripted answer");
  EXPECT_FALSE(session.TakeSnapshot(snap));
}

}  // namespace
}  // namespace tovra
