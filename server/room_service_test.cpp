#include "room_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "memory_room_store.h"
#include "redis_pipeline.h"
#include "redis_room_store.h"
#include "room/room_wire.h"
#include "room_secrets.h"
#include "test_io.h"
#include "test_redis.h"

namespace tovra::server {
namespace {

// One client's view of its membership, as the real worker keeps it.
struct Client {
  std::string code, token, self;
  uint64_t revision = 0;
  std::vector<RoomMember> members;
};

// One redis-server for the whole binary; each test gets its own key prefix.
TestRedis& SharedRedis() {
  static TestRedis redis;
  return redis;
}

std::string FreshPrefix() {
  static int n = 0;
  return "t" + std::to_string(++n) + ":";
}

// Both stores with the same clocks: the tests below are the rules, whatever keeps the rooms.
struct StoreMaker {
  const char* name;
  std::unique_ptr<RoomStore> (*make)(boost::asio::any_io_executor executor, uint64_t* now, uint64_t* wall,
                                     const std::string& prefix);
  bool sharedAcrossProcesses;  // a second store object with the same prefix reaches the same rooms
};

std::unique_ptr<RoomStore> MakeMemory(boost::asio::any_io_executor, uint64_t* now, uint64_t* wall, const std::string&) {
  return std::make_unique<MemoryRoomStore>(RoomLifetimeMs(ServiceSettings{}),
                                           MemoryRoomStore::Clocks{[now] { return *now; }, [wall] { return *wall; }});
}

std::unique_ptr<RoomStore> MakeRedis(boost::asio::any_io_executor executor, uint64_t* now, uint64_t* wall,
                                     const std::string& prefix) {
  RedisStoreOptions o;
  o.endpoint = *ParseRedisUrl(SharedRedis().Url());
  o.lifetimeMs = RoomLifetimeMs(ServiceSettings{});
  o.keyPrefix = prefix;
  o.nowMs = [now] { return *now; };
  o.wallMicros = [wall] { return *wall; };
  return std::make_unique<RedisRoomStore>(executor, o);
}

const StoreMaker kStores[] = {{"memory", MakeMemory, false}, {"redis", MakeRedis, true}};

class RoomStoreTest : public ::testing::TestWithParam<StoreMaker> {
 protected:
  std::unique_ptr<RoomStore> MakeStore() { return GetParam().make(io.Executor(), &now, &wall, prefix); }
  RoomResponse Handle(RoomService& via, RoomRequest r) { return io.Run(via.Handle(std::move(r))); }
  // Through `via` when given, else the fixture's own service.
  RoomResponse Send(RoomCommand command, Client& c, std::optional<MemberState> state = std::nullopt,
                    RoomAction action = {}, const std::string& address = {}, RoomService* via = nullptr) {
    RoomRequest r;
    r.command = static_cast<uint32_t>(command);
    r.roomCode = c.code;
    r.memberToken = c.token;
    r.revision = c.revision;
    r.hasState = state.has_value();
    if (state) r.state = *state;
    r.action = action;
    RoomResponse resp = io.Run((via ? *via : service).Handle(r, address));
    if (resp.status == 0) {
      c.code = resp.roomCode;
      c.token = resp.memberToken;
      c.self = resp.selfMemberId;
      c.revision = resp.revision;
      if (resp.hasMembers) c.members = resp.members;
    }
    return resp;
  }
  Client Create(MemberState state = {}) {
    Client c;
    EXPECT_EQ(Send(RoomCommand::kCreate, c, state).status, 0u);
    return c;
  }
  Client Join(const std::string& code, MemberState state = {}) {
    Client c;
    c.code = code;
    const RoomResponse r = Send(RoomCommand::kJoin, c, state);
    EXPECT_EQ(r.status, 0u) << r.message;
    return c;
  }
  RoomResponse Act(Client& c, RoomActionKind kind, const std::string& target, int32_t slot = -1, uint64_t fp = 0) {
    return Send(RoomCommand::kSync, c, std::nullopt,
                RoomAction{++actionId, static_cast<uint32_t>(kind), slot, target, fp});
  }
  // A named state with `count` full-size candidates, every byte `fill`.
  static MemberState Candidates(const char* name, uint32_t count, uint8_t fill) {
    MemberState s;
    s.playerName = name;
    for (uint32_t slot = 0; slot < count; ++slot) {
      s.candidates.push_back({slot, std::vector<uint8_t>(kCandidateBytes, fill)});
    }
    return s;
  }
  static const RoomMember& Entry(const Client& viewer, const std::string& id) {
    for (const RoomMember& m : viewer.members) {
      if (m.memberId == id) return m;
    }
    static const RoomMember none;
    ADD_FAILURE() << "no member " << id;
    return none;
  }
  ServiceSettings TestSettings(size_t maxRooms) {
    ServiceSettings s;
    s.maxRooms = maxRooms;
    s.localMs = [this] { return now; };
    return s;
  }
  // A Redis store on the fixture's rooms and clock that leaves quiet Syncs' stamps for a batch.
  RedisStoreOptions BatchedOptions() {
    RedisStoreOptions o;
    o.endpoint = *ParseRedisUrl(SharedRedis().Url());
    o.lifetimeMs = RoomLifetimeMs(ServiceSettings{});
    o.keyPrefix = prefix;
    o.nowMs = [this] { return now; };
    o.stampBatch = std::chrono::milliseconds(50);
    return o;
  }
  // The quiet question of a Sync by `m` from `revision`, under the default rules.
  RoomStore::Glance AskQuiet(RoomStore& via, const Client& m, uint64_t revision) {
    const ServiceSettings rules;
    return io.Run(via.LoadUnlessQuiet(m.code,
                                      {std::string_view(m.self), std::string_view(m.token).substr(m.self.size() + 1)},
                                      {revision, rules.activeWindowMs, rules.expireMs}));
  }
  // A number field of the room `code` as Redis holds it; none when absent.
  std::optional<uint64_t> StoredField(RedisPipeline& raw, const std::string& code, const std::string& name) {
    const RedisReply r = io.Run(raw.Send(RedisPipeline::Format({"HGET", prefix + "room:" + code, name})));
    if (r->type != REDIS_REPLY_STRING) return std::nullopt;
    return std::stoull(std::string(r->str, r->len));
  }
  size_t Rooms() { return io.Run(store->Counts()).rooms; }
  size_t Members() { return io.Run(store->Counts()).members; }

  uint64_t wall = 1'700'000'000'000'000ull;
  uint64_t now = 1'000'000;
  uint64_t actionId = 0;
  std::string prefix = FreshPrefix();
  IoThread io;  // before the stores, which keep their connections on it
  std::unique_ptr<RoomStore> store = MakeStore();
  RoomService service{*store, TestSettings(100)};
};

INSTANTIATE_TEST_SUITE_P(Stores, RoomStoreTest, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RoomStoreTest, CreateAndJoinHandOutCodesIdsAndTokens) {
  Client a = Create();
  ASSERT_EQ(a.code.size(), 8u);
  for (char ch : a.code) EXPECT_NE(kRoomCodeAlphabet.find(ch), std::string_view::npos) << a.code;
  // The secret part alone carries 192 random bits.
  EXPECT_GE(a.token.size() - a.token.find('.') - 1, 32u);
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_EQ(a.members[0].memberId, a.self);

  std::string lower = a.code;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
  Client b = Join(lower);
  EXPECT_EQ(b.code, a.code);
  ASSERT_EQ(b.members.size(), 2u);
  EXPECT_NE(b.self, a.self);
  EXPECT_NE(b.token, a.token);
}

TEST_P(RoomStoreTest, SixthJoinIsRefused) {
  Client a = Create();
  for (int i = 0; i < 4; ++i) Join(a.code);
  Client sixth;
  sixth.code = a.code;
  const RoomResponse r = Send(RoomCommand::kJoin, sixth, MemberState{});
  EXPECT_NE(r.status, 0u);
  EXPECT_EQ(r.message, kRoomFullMessage);
  EXPECT_EQ(Members(), 5u);
}

TEST_P(RoomStoreTest, IdentityComesFromTheTokenAlone) {
  Client a = Create(), b = Create();
  Client forged = a;
  forged.token.back() = forged.token.back() == '0' ? '1' : '0';
  Client crossRoom = a;
  crossRoom.code = b.code;  // a's token against b's room
  Client noDot = a;
  noDot.token = a.token.substr(a.token.find('.') + 1);
  Client missing = a;
  missing.code = "ZZZZZZZZ";

  // A wrong token must not tell a guesser that the code exists: every case
  // gets the very answer of an unknown code, and the client drops its room on it.
  Client* const cases[] = {&forged, &crossRoom, &noDot, &missing};
  for (RoomCommand command : {RoomCommand::kSync, RoomCommand::kLeave}) {
    for (Client* c : cases) {
      const RoomResponse r = Send(command, *c);
      EXPECT_NE(r.status, 0u);
      EXPECT_EQ(r.status, kStatusRefused);
      EXPECT_EQ(r.message, kNoMembershipMessage);
      EXPECT_EQ(EncodeResponse(r), EncodeResponse(Send(command, missing)));
    }
  }
  EXPECT_NE(std::string(kNoMembershipMessage).find("不存在"), std::string::npos);
  EXPECT_EQ(Send(RoomCommand::kSync, a).status, 0u);
}

TEST_P(RoomStoreTest, RevisionMovesOnlyOnRealChanges) {
  Client a = Create(), b = Join(a.code);
  RoomResponse r = Send(RoomCommand::kSync, a);
  EXPECT_TRUE(r.hasMembers) << "a has not seen b yet";
  r = Send(RoomCommand::kSync, a);
  EXPECT_FALSE(r.hasMembers);
  const uint64_t before = a.revision;

  MemberState s;
  s.playerName = "alice";
  r = Send(RoomCommand::kSync, a, s);
  EXPECT_NE(a.revision, before);
  EXPECT_TRUE(r.hasMembers);
  const uint64_t after = a.revision;
  r = Send(RoomCommand::kSync, a, s);  // the same state again
  EXPECT_EQ(a.revision, after);
  EXPECT_FALSE(r.hasMembers);

  r = Send(RoomCommand::kSync, b);
  EXPECT_TRUE(r.hasMembers);
  EXPECT_EQ(Entry(b, a.self).state.playerName, "alice");
}

TEST_P(RoomStoreTest, SilentMembersGoInactiveThenAwayAndEmptyRoomsVanish) {
  Client a = Create(), b = Join(a.code);
  now += 6000;  // past the active window for both; a speaks now
  Send(RoomCommand::kSync, a);
  EXPECT_TRUE(Entry(a, a.self).active);
  EXPECT_FALSE(Entry(a, b.self).active);

  now += 25000;  // b silent for 31 s
  store->Expire();
  Send(RoomCommand::kSync, a);
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_NE(Send(RoomCommand::kSync, b).message.find("不存在"), std::string::npos);

  now += 32000;  // everyone silent for longer than a room lives
  store->Expire();
  EXPECT_EQ(Rooms(), 0u);
  Client late;
  late.code = a.code;
  EXPECT_NE(Send(RoomCommand::kJoin, late, MemberState{}).message.find("不存在"), std::string::npos);
}

// A quiet Sync writes nothing but the member's last-seen time, and only that
// member's own token may write it.
TEST_P(RoomStoreTest, QuietSyncsKeepTheRoomAliveAndOnlyTheRightTokenCounts) {
  Client a = Create();
  for (int i = 0; i < 45; ++i) {  // 34 s of syncing, past the lifetime of the last commit
    now += 750;
    store->Expire();
    const RoomResponse r = Send(RoomCommand::kSync, a);
    ASSERT_EQ(r.status, 0u) << "after " << i << " syncs: " << r.message;
    EXPECT_FALSE(r.hasMembers);
  }

  Client b = Join(a.code);
  Client forged = b;
  forged.token = b.self + "." + std::string(2 * kTokenSecretBytes, '0');
  for (int i = 0; i < 8; ++i) {  // b silent for 6 s while its id is claimed
    now += 750;
    EXPECT_NE(Send(RoomCommand::kSync, forged).status, 0u);
    Send(RoomCommand::kSync, a);
  }
  EXPECT_TRUE(Entry(a, a.self).active);
  EXPECT_FALSE(Entry(a, b.self).active);
}

// A Sync answered busy is not worked on, but its member was heard from: its
// row stays lit through seconds of nothing but busy answers, while a claim
// with the wrong secret keeps nobody's lit.
TEST_P(RoomStoreTest, ASyncAnsweredBusyStillCountsItsMemberAsSeen) {
  Client a = Create(), b = Join(a.code), c = Join(a.code);
  Client forged = c;
  forged.token = c.self + "." + std::string(2 * kTokenSecretBytes, '0');
  const auto sync = [](const Client& who) {
    return EncodeRequest(RoomCommand::kSync, who.code, who.token, who.revision, std::nullopt, {});
  };
  for (int i = 0; i < 8; ++i) {  // 6 s in which b and c are answered busy and only a is served
    now += 750;
    service.HeardWhileBusy(sync(b));
    service.HeardWhileBusy(sync(forged));
    service.HeardWhileBusy({0x01, 0x02});  // not a request at all
    Send(RoomCommand::kSync, a);
  }
  EXPECT_TRUE(Entry(a, b.self).active);
  EXPECT_FALSE(Entry(a, c.self).active);
}

// The stamp of a Load must survive a commit prepared from an earlier one.
TEST_P(RoomStoreTest, ACommitFromAnOlderLoadKeepsTheLaterLastSeen) {
  Client a = Create();
  const std::string id = a.token.substr(0, a.token.find('.')), secret = a.token.substr(a.token.find('.') + 1);
  const RoomStore::Loaded before = io.Run(store->Load(a.code, {}));
  ASSERT_TRUE(before.found);
  now += 2000;
  const RoomStore::Loaded stamped = io.Run(store->Load(a.code, {id, secret}));
  EXPECT_EQ(stamped.version, before.version) << "a stamp is no new version";
  ASSERT_EQ(stamped.record.members.size(), 1u);
  EXPECT_EQ(stamped.record.members[0].lastSeenMs, now);

  RoomStore::Change change;
  change.record = before.record;
  ++change.record->revision;
  ASSERT_TRUE(io.Run(store->Commit(a.code, before.version, change, before.nowMs, {})));
  const RoomStore::Loaded after = io.Run(store->Load(a.code, {}));
  ASSERT_EQ(after.record.members.size(), 1u);
  EXPECT_EQ(after.record.members[0].lastSeenMs, now);
  EXPECT_EQ(after.record.revision, change.record->revision);
}

TEST_P(RoomStoreTest, PairNeedsBothSidesAndUnpairDissolvesIt) {
  Client a = Create(), b = Join(a.code), c = Join(a.code);
  ASSERT_EQ(Act(a, RoomActionKind::kPair, b.self).status, 0u);
  EXPECT_EQ(Entry(a, a.self).pairState, PairState::kRequested) << "pending";
  EXPECT_TRUE(Entry(a, a.self).pairedWith.empty());

  ASSERT_EQ(Act(b, RoomActionKind::kPair, a.self).status, 0u);
  EXPECT_EQ(Entry(b, a.self).pairedWith, b.self);
  EXPECT_EQ(Entry(b, b.self).pairedWith, a.self);
  EXPECT_EQ(Entry(b, a.self).pairState, PairState::kPaired);
  EXPECT_EQ(Entry(b, b.self).pairState, PairState::kPaired);

  // Pairing with someone else first dissolves the old pair.
  ASSERT_EQ(Act(a, RoomActionKind::kPair, c.self).status, 0u);
  EXPECT_TRUE(Entry(a, b.self).pairedWith.empty());
  ASSERT_EQ(Act(c, RoomActionKind::kPair, a.self).status, 0u);
  EXPECT_EQ(Entry(c, c.self).pairedWith, a.self);

  ASSERT_EQ(Act(c, RoomActionKind::kUnpair, "").status, 0u);
  EXPECT_TRUE(Entry(c, a.self).pairedWith.empty());
  EXPECT_EQ(Entry(c, a.self).pairState, PairState::kNone);
  EXPECT_EQ(Entry(c, c.self).pairState, PairState::kNone);
}

TEST_P(RoomStoreTest, HintReachesItsTargetWithFreshIds) {
  Client a = Create(), b = Join(a.code);
  ASSERT_EQ(Act(a, RoomActionKind::kHint, b.self, 5, 0xF00D).status, 0u);
  Send(RoomCommand::kSync, b);
  const RoomMember first = Entry(b, b.self);
  EXPECT_EQ(first.hintSlot, 5);
  EXPECT_EQ(first.hintFrom, a.self);
  EXPECT_EQ(first.hintFingerprint, 0xF00Du);
  EXPECT_GE(first.hintId, wall);
  EXPECT_EQ(Entry(b, a.self).hintId, 0u) << "only the target's entry";

  ASSERT_EQ(Act(a, RoomActionKind::kHint, b.self, -2, 1).status, 0u);
  Send(RoomCommand::kSync, b);
  EXPECT_GT(Entry(b, b.self).hintId, first.hintId);

  // A retried action (same id) is not applied twice.
  const uint64_t id = Entry(b, b.self).hintId;
  Send(RoomCommand::kSync, a, std::nullopt, RoomAction{actionId, 2, 3, b.self, 1});
  Send(RoomCommand::kSync, b);
  EXPECT_EQ(Entry(b, b.self).hintId, id);
}

TEST_P(RoomStoreTest, HintIdsKeepGrowingAcrossARestart) {
  Client a = Create(), b = Join(a.code);
  for (int i = 0; i < 50; ++i) Act(a, RoomActionKind::kHint, b.self, 1);
  Send(RoomCommand::kSync, b);
  const uint64_t last = Entry(b, b.self).hintId;

  wall += 1000;  // a restart takes far longer than 50 hints' worth of microseconds
  const std::unique_ptr<RoomStore> restartedStore = MakeStore();
  RoomService restarted{*restartedStore, TestSettings(100)};
  RoomRequest create;
  create.command = 1;
  RoomResponse ra = Handle(restarted, create);
  RoomRequest join;
  join.command = 2;
  join.roomCode = ra.roomCode;
  RoomResponse rb = Handle(restarted, join);
  RoomRequest hint;
  hint.command = 3;
  hint.roomCode = ra.roomCode;
  hint.memberToken = ra.memberToken;
  hint.action = {1, 2, 0, rb.selfMemberId, 0};
  RoomResponse rh = Handle(restarted, hint);
  ASSERT_EQ(rh.status, 0u);
  EXPECT_GT(rh.members.at(1).hintId, last);
}

TEST_P(RoomStoreTest, ActionsAreCheckedAgainstTheRoom) {
  Client a = Create(), b = Join(a.code), other = Create();
  now += 6000;
  Send(RoomCommand::kSync, a);  // b is now inactive

  struct Case {
    const char* label;
    RoomActionKind kind;
    std::string target;
    int32_t slot;
    const char* message;
  };
  const Case cases[] = {
      {"hint to a member of another room", RoomActionKind::kHint, other.self, 1, kTargetGoneMessage},
      {"pair with a member of another room", RoomActionKind::kPair, other.self, -1, kTargetGoneMessage},
      {"hint to self", RoomActionKind::kHint, a.self, 1, kSelfTargetMessage},
      {"hint to an inactive member", RoomActionKind::kHint, b.self, 1, kTargetInactiveMessage},
      {"hint for slot 8", RoomActionKind::kHint, b.self, 8, kBadHintSlotMessage},
      {"hint for the random choice", RoomActionKind::kHint, b.self, -4, kBadHintSlotMessage},
  };
  for (const Case& c : cases) {
    const RoomResponse r = Act(a, c.kind, c.target, c.slot);
    EXPECT_NE(r.status, 0u) << c.label;
    EXPECT_EQ(r.message, c.message) << c.label;
    // None of these may read as a lost membership to the client.
    EXPECT_EQ(r.message.find("过期"), std::string::npos);
    EXPECT_EQ(r.message.find("不存在"), std::string::npos);
  }
  Send(RoomCommand::kSync, other);
  EXPECT_EQ(Entry(other, other.self).hintId, 0u);
  EXPECT_TRUE(Entry(other, other.self).pairedWith.empty());
}

TEST_P(RoomStoreTest, LeaveAnswersEmptyAndCleansUp) {
  Client a = Create(), b = Join(a.code);
  Act(a, RoomActionKind::kPair, b.self);
  Act(b, RoomActionKind::kPair, a.self);
  const RoomResponse left = Send(RoomCommand::kLeave, b);
  EXPECT_EQ(left.status, 0u);
  EXPECT_TRUE(left.roomCode.empty());
  EXPECT_TRUE(left.memberToken.empty());

  Send(RoomCommand::kSync, a);
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_TRUE(a.members[0].pairedWith.empty());
  EXPECT_EQ(a.members[0].pairState, PairState::kNone);

  Send(RoomCommand::kLeave, a);
  EXPECT_EQ(Rooms(), 0u);
}

// The member count that /metrics reports is kept as a running total. It
// must follow joins, leaves and expiry, and be summed afresh when it is missing (a store written before
// the total existed) or has gone wrong.
TEST_P(RoomStoreTest, TheMemberCountFollowsEveryChangeAndIsRebuiltWhenMissing) {
  const bool redis = GetParam().sharedAcrossProcesses;
  auto redisCommand = [&](std::vector<std::string_view> args) {
    RedisPipeline raw(io.Executor(), {"127.0.0.1", SharedRedis().Port(), 0, std::chrono::milliseconds(1000)});
    io.Run(raw.Send(RedisPipeline::Format(args)));
  };
  Client a = Create(), b = Join(a.code);
  EXPECT_EQ(Members(), 2u);
  Client c = Join(a.code), d = Create();
  EXPECT_EQ(Members(), 4u);
  Send(RoomCommand::kLeave, b);
  EXPECT_EQ(Members(), 3u);
  const std::string total = prefix + "member-total";
  if (redis) redisCommand({"DEL", total});
  EXPECT_EQ(Members(), 3u) << "summed again";
  if (redis) redisCommand({"SET", total, "-7"});
  EXPECT_EQ(Members(), 3u) << "a negative total is summed again";
  Send(RoomCommand::kLeave, a);
  Send(RoomCommand::kLeave, c);
  EXPECT_EQ(Rooms(), 1u);
  EXPECT_EQ(Members(), 1u);
  now += RoomLifetimeMs(ServiceSettings{}) + 1;  // d's room expires without a commit
  store->Expire();
  EXPECT_EQ(Rooms(), 0u);
  EXPECT_EQ(Members(), 0u);
  Create();
  EXPECT_EQ(Members(), 1u);
}

TEST_P(RoomStoreTest, UnreadableBodiesAreRefusedNotFatal) {
  const std::vector<uint8_t> garbage = {'T', 'V', 'W', '1', 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const HandledRequest h = io.Run(service.HandleBody(garbage));
  const RoomResponse r = DecodeResponse(h.body.Join());
  EXPECT_NE(r.status, 0u);
  EXPECT_FALSE(r.message.empty());
}

TEST_P(RoomStoreTest, NamesThatAreNoUtf8AreRefusedAndChangeNothing) {
  MemberState good;
  good.playerName = "队友";
  Client a = Create(good);
  const uint64_t revision = a.revision;
  for (const char* bad : {"\xFF\xFE", "a\xC0\x80", "\xE4\xB8", "\xED\xA0\x80x"}) {
    MemberState state;
    state.playerName = bad;
    Client fresh;
    EXPECT_EQ(Send(RoomCommand::kCreate, fresh, state).message, kBadNameMessage) << bad;
    fresh.code = a.code;
    EXPECT_EQ(Send(RoomCommand::kJoin, fresh, state).message, kBadNameMessage) << bad;
    const RoomResponse sync = Send(RoomCommand::kSync, a, state);
    EXPECT_EQ(sync.status, kStatusBadRequest) << bad;
    EXPECT_EQ(sync.message, kBadNameMessage) << bad;
  }
  EXPECT_EQ(Rooms(), 1u);
  EXPECT_EQ(Members(), 1u);
  const RoomResponse after = Send(RoomCommand::kSync, a);
  EXPECT_EQ(after.status, 0u);
  EXPECT_EQ(after.revision, revision) << "the stored name stands";
}

TEST_P(RoomStoreTest, ServerRoomLimitIsEnforced) {
  RoomService small{*store, TestSettings(2)};
  RoomRequest create;
  create.command = 1;
  EXPECT_EQ(Handle(small, create).status, 0u);
  EXPECT_EQ(Handle(small, create).status, 0u);
  EXPECT_EQ(Handle(small, create).message, kServerFullMessage);
  // Expired rooms do not count against the limit.
  now += RoomLifetimeMs(ServiceSettings{}) + 1;
  EXPECT_EQ(Handle(small, create).status, 0u);
  EXPECT_EQ(Rooms(), 1u);
}

// A player back after a crash proves who it was with its old entry's token;
// a user id alone is anyone's to claim, since every member sees the others'.
TEST_P(RoomStoreTest, ARejoiningPlayerReplacesItsStaleEntryOnlyWithItsToken) {
  MemberState player;
  player.userId = 4242;
  enum class Proof { kOwnToken, kForgedSecret, kOtherRoomsToken, kNone };
  struct Case {
    const char* label;
    Proof proof;
    bool oldEntrySilent;
    size_t expectedMembers;
  };
  const Case cases[] = {
      {"its token, old entry inactive: replaced", Proof::kOwnToken, true, 2},
      {"its token, old entry still active: replaced", Proof::kOwnToken, false, 2},
      {"the same user id without the token: both kept", Proof::kNone, true, 3},
      {"its member id with a forged secret: both kept", Proof::kForgedSecret, true, 3},
      {"a token of another room: both kept", Proof::kOtherRoomsToken, true, 3},
  };
  for (const Case& c : cases) {
    Client a = Create(), b = Join(a.code, player), elsewhere = Create();
    now += c.oldEntrySilent ? 6000 : 1000;
    Send(RoomCommand::kSync, a);
    Client back;
    back.code = a.code;
    if (c.proof == Proof::kOwnToken) back.token = b.token;
    if (c.proof == Proof::kForgedSecret) back.token = b.self + "." + std::string(2 * kTokenSecretBytes, '0');
    if (c.proof == Proof::kOtherRoomsToken) back.token = elsewhere.token;
    const RoomResponse r = Send(RoomCommand::kJoin, back, player);
    ASSERT_EQ(r.status, 0u) << c.label << ": " << r.message;
    EXPECT_EQ(back.members.size(), c.expectedMembers) << c.label;
    EXPECT_EQ(Send(RoomCommand::kSync, b).status == 0, c.expectedMembers == 3) << c.label;
  }

  // A full room lets the player back in with its token, and nobody else by
  // claiming a quiet member's user id.
  Client a = Create(), b = Join(a.code, player);
  for (int i = 0; i < 3; ++i) Join(a.code);
  now += 6000;
  Send(RoomCommand::kSync, a);
  Client claimer;
  claimer.code = a.code;
  EXPECT_EQ(Send(RoomCommand::kJoin, claimer, player).message, kRoomFullMessage);
  Client quiet = b;
  EXPECT_EQ(Send(RoomCommand::kSync, quiet).status, 0u) << "the quiet member kept its seat";
  Client back;
  back.code = a.code;
  back.token = b.token;
  ASSERT_EQ(Send(RoomCommand::kJoin, back, player).status, 0u);
  EXPECT_EQ(back.members.size(), 5u);
  EXPECT_EQ(Entry(back, back.self).state.userId, 4242u);
}

TEST_P(RoomStoreTest, FailedJoinsAndCreatesAreLimitedPerAddress) {
  const std::string code = Create().code;
  const std::string guesser = "198.51.100.7", neighbour = "198.51.100.8";
  Client wrong;
  wrong.code = "ABCDEFGH";
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Send(RoomCommand::kJoin, wrong, MemberState{}, {}, guesser).message, kRoomMissingMessage);
  }
  Client right;
  right.code = code;
  EXPECT_EQ(Send(RoomCommand::kJoin, right, MemberState{}, {}, guesser).message, kTooManyAttemptsMessage)
      << "once the budget is spent even a right code is refused";
  Client other;
  other.code = code;
  EXPECT_EQ(Send(RoomCommand::kJoin, other, MemberState{}, {}, neighbour).status, 0u);
  now += 3000;  // one attempt back every three seconds
  EXPECT_EQ(Send(RoomCommand::kJoin, right, MemberState{}, {}, guesser).status, 0u);

  for (int i = 0; i < 30; ++i) {
    Client c;
    ASSERT_EQ(Send(RoomCommand::kCreate, c, MemberState{}, {}, neighbour).status, 0u) << i;
  }
  Client c;
  const RoomResponse refused = Send(RoomCommand::kCreate, c, MemberState{}, {}, neighbour);
  EXPECT_EQ(refused.message, kTooManyAttemptsMessage);
  EXPECT_EQ(refused.message.find("不存在"), std::string::npos);
  EXPECT_EQ(Send(RoomCommand::kCreate, c, MemberState{}, {}, guesser).status, 0u);
}

// Attempts that wait on the store together share one budget: each is charged
// before the store answers.
TEST_P(RoomStoreTest, ConcurrentAttemptsShareTheBudget) {
  const struct {
    RoomCommand command;
    int sent, passed;
  } cases[] = {{RoomCommand::kJoin, 60, 20}, {RoomCommand::kCreate, 45, 30}};
  for (const auto& c : cases) {
    RoomRequest r;
    r.command = static_cast<uint32_t>(c.command);
    r.roomCode = c.command == RoomCommand::kJoin ? "ABCDEFGH" : "";
    r.hasState = true;
    const std::string address = c.command == RoomCommand::kJoin ? "203.0.113.9" : "2001:db8:7:7::";
    std::vector<std::future<RoomResponse>> pending;
    for (int i = 0; i < c.sent; ++i) {
      // Creates from one /64 share a budget, whichever address of it they use.
      const std::string from = c.command == RoomCommand::kJoin ? address : address + std::to_string(i + 1);
      pending.push_back(boost::asio::co_spawn(io.Executor(), service.Handle(r, from), boost::asio::use_future));
    }
    int passed = 0;
    for (auto& f : pending) passed += f.get().message != kTooManyAttemptsMessage ? 1 : 0;
    EXPECT_EQ(passed, c.passed) << static_cast<int>(c.command);
  }
}

// Behind a round-robin proxy, two instances on one shared store grant an
// address one budget between them, not one each.
TEST_P(RoomStoreTest, InstancesOnOneStoreShareTheBudgets) {
  if (!GetParam().sharedAcrossProcesses) GTEST_SKIP() << "a memory store serves one instance";
  const std::unique_ptr<RoomStore> secondStore = MakeStore();
  RoomService second{*secondStore, TestSettings(100)};
  RoomService* const instances[] = {&service, &second};
  const std::string address = "198.51.100.7";
  int passed = 0;
  for (int i = 0; i < 40; ++i) {
    Client c;
    passed += Send(RoomCommand::kCreate, c, MemberState{}, {}, address, instances[i % 2]).status == 0 ? 1 : 0;
  }
  EXPECT_EQ(passed, 30) << "30 Creates a minute from one address, whichever instance serves them";
  Client wrong;
  wrong.code = "ABCDEFGH";
  int refused = 0;
  for (int i = 0; i < 30; ++i) {
    refused +=
        Send(RoomCommand::kJoin, wrong, MemberState{}, {}, address, instances[i % 2]).message == kTooManyAttemptsMessage
            ? 1
            : 0;
  }
  EXPECT_EQ(refused, 10) << "20 failed Joins a minute in all";
  now += 60000;
  Client fresh;
  EXPECT_EQ(Send(RoomCommand::kCreate, fresh, MemberState{}, {}, address, &second).status, 0u) << "refilled";
}

// A write that reaches Redis after its sender gave up on it (and answered
// 503) must not take effect: its client would find a ghost member holding
// its seat, or a ghost room counted against the limit. Redis holding the
// writes for longer than half the timeout stands for a Redis that is behind.
// A write that a busy instance sends long after its read, and that reaches
// Redis promptly, is no late write: refusing it answered 503 to everyone
// once an instance fell a few hundred milliseconds behind.
TEST(RedisRoomStore, AWriteRunsWhileItsSenderWaitsOrNotAtAll) {
  IoThread io;
  RedisStoreOptions o;
  o.endpoint = *ParseRedisUrl(SharedRedis().Url());
  o.keyPrefix = FreshPrefix();
  // Writes held for 1.5 s: half a second past their deadline, half a second before their sender gives up.
  o.timeout = std::chrono::milliseconds(2000);
  RedisRoomStore store(io.Executor(), o);
  RedisPipeline raw(io.Executor(), {"127.0.0.1", SharedRedis().Port()});
  const auto holdWrites = [&] {
    const RedisReply r = io.Run(raw.Send(RedisPipeline::Format({"CLIENT", "PAUSE", "1500", "WRITE"})));
    ASSERT_EQ(r->type, REDIS_REPLY_STATUS);
  };
  RoomRecord record;
  record.members.push_back(StoredMember{});
  record.members[0].id = "m1";
  record.members[0].secret = "s1";
  uint64_t now = io.Run(store.NowMs());
  holdWrites();
  EXPECT_THROW(io.Run(store.Insert("ROOMCODE", record, "m1", EmptyState(), now, 100)), StoreUnavailable);
  EXPECT_EQ(io.Run(store.Counts()).rooms, 0u) << "no ghost room";
  now = io.Run(store.NowMs());
  const uint64_t longAgo = now - 2000;  // read two seconds before the instance got to write
  ASSERT_EQ(io.Run(store.Insert("ROOMCODE", record, "m1", EmptyState(), longAgo, 100)),
            RoomStore::InsertResult::kInserted);

  const RoomStore::Loaded loaded = io.Run(store.Load("ROOMCODE", {}));
  ASSERT_TRUE(loaded.found);
  RoomRecord joined = loaded.record;
  joined.members.push_back(StoredMember{});
  joined.members[1].id = "m2";
  RoomStore::Change change;
  change.record = joined;
  holdWrites();
  EXPECT_THROW(io.Run(store.Commit("ROOMCODE", loaded.version, change, loaded.nowMs, {})), StoreUnavailable);
  EXPECT_EQ(io.Run(store.Counts()).members, 1u) << "no ghost member";
  EXPECT_TRUE(io.Run(store.Commit("ROOMCODE", loaded.version, change, loaded.nowMs - 2000, {})).has_value())
      << "a prompt write refused, or the late one ran after all and moved the version";
  EXPECT_EQ(io.Run(store.Counts()).members, 2u);
}

// An instance that keeps no states at all still answers a change with the
// state that the change put, never the one it replaced, and with the others'
// as stored.
TEST(RedisRoomStore, ACommitWithNoStatesKeptAnswersWithTheStatesItPut) {
  IoThread io;
  RedisStoreOptions o;
  o.endpoint = *ParseRedisUrl(SharedRedis().Url());
  o.keyPrefix = FreshPrefix();
  o.stateCacheBytes = 0;
  RedisRoomStore store(io.Executor(), o);
  const auto bytes = [](uint8_t b) {
    return std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(64, b));
  };
  RoomRecord record;
  record.members.resize(2);
  record.members[0].id = "m1";
  record.members[0].stateDigest = "d1";
  record.members[1].id = "m2";
  record.members[1].stateDigest = "d2";
  const uint64_t now = io.Run(store.NowMs());
  ASSERT_EQ(io.Run(store.Insert("ROOMCODE", record, "m1", bytes(1), now, 100)), RoomStore::InsertResult::kInserted);
  const RoomStore::Loaded loaded = io.Run(store.Load("ROOMCODE", {}));
  RoomStore::Change join;
  join.record = loaded.record;
  join.record->members = record.members;
  join.putStates = {{"m2", bytes(2)}};
  ASSERT_TRUE(io.Run(store.Commit("ROOMCODE", loaded.version, join, loaded.nowMs, {})).has_value());

  RoomStore::Change change;
  change.record = join.record;
  change.record->members[0].stateDigest = "d1b";
  change.putStates = {{"m1", bytes(3)}};
  const std::optional<std::vector<EncodedState>> states =
      io.Run(store.Commit("ROOMCODE", loaded.version + 1, change, loaded.nowMs, {{"m1", "d1b"}, {"m2", "d2"}}));
  ASSERT_TRUE(states.has_value());
  ASSERT_EQ(states->size(), 2u);
  EXPECT_EQ(*(*states)[0], *bytes(3)) << "the state this commit put";
  EXPECT_EQ(*(*states)[1], *bytes(2)) << "the other member's, as stored";
}

// A Sync that brings nothing is answered without the record (Redis reads the
// fields beside it, the memory store spares the copy); whenever the full
// rules would change anything or answer with the members, the store says
// "not quiet" and hands the room over as Load does.
TEST_P(RoomStoreTest, OnlyASyncThatChangesNothingIsAnsweredWithoutTheRecord) {
  Client a = Create(), b = Join(a.code);
  Send(RoomCommand::kSync, a);
  const ServiceSettings rules;
  const auto ask = [&](const Client& c, uint64_t revision) {
    return io.Run(
        store->LoadUnlessQuiet(c.code, {std::string_view(c.self), std::string_view(c.token).substr(c.self.size() + 1)},
                               {revision, rules.activeWindowMs, rules.expireMs}));
  };
  RoomStore::Glance g = ask(a, a.revision);
  EXPECT_TRUE(g.quiet);
  EXPECT_EQ(g.revision, a.revision);
  EXPECT_EQ(g.members, 2u);

  g = ask(a, a.revision - 1);
  EXPECT_FALSE(g.quiet) << "an older view gets the members";
  EXPECT_TRUE(g.loaded.found);
  EXPECT_EQ(g.loaded.record.revision, a.revision);
  Client forged = a;
  forged.token = a.self + "." + std::string(2 * kTokenSecretBytes, '0');
  EXPECT_FALSE(ask(forged, a.revision).quiet) << "a claimed id is no member";

  // b, silent for exactly the active window, is still active; one
  // millisecond later it is not (Redis's quiet answers above skip reading the
  // members' times until that moment).
  now += 5000;
  EXPECT_TRUE(ask(a, a.revision).quiet);
  now += 1;
  EXPECT_FALSE(ask(a, a.revision).quiet);
  now += 999;  // b is past the active window: the rules must dim it
  EXPECT_FALSE(ask(a, a.revision).quiet);
  Send(RoomCommand::kSync, a);
  EXPECT_FALSE(Entry(a, b.self).active);
  EXPECT_TRUE(ask(a, a.revision).quiet) << "b stays dim: nothing more to change";
  Send(RoomCommand::kSync, b);  // back: active again, a new revision
  EXPECT_FALSE(ask(a, a.revision).quiet);
  Send(RoomCommand::kSync, a);
  EXPECT_TRUE(Entry(a, b.self).active);
  EXPECT_TRUE(ask(a, a.revision).quiet);

  if (GetParam().sharedAcrossProcesses) {
    // A room committed by an instance that does not keep the fields (a rolling
    // upgrade), or stored before they existed, is served the long way until a
    // commit writes them again.
    RedisPipeline raw(io.Executor(), {"127.0.0.1", SharedRedis().Port()});
    const std::string key = prefix + "room:" + a.code;
    io.Run(raw.Send(RedisPipeline::Format({"HINCRBY", key, "v", "1"})));
    EXPECT_FALSE(ask(a, a.revision).quiet);
    io.Run(raw.Send(RedisPipeline::Format({"HDEL", key, "r", "a", "w"})));
    EXPECT_FALSE(ask(a, a.revision).quiet);
    EXPECT_FALSE(Send(RoomCommand::kSync, a).hasMembers);
    MemberState s;
    s.playerName = "alice";
    Send(RoomCommand::kSync, a, s);
    EXPECT_TRUE(ask(a, a.revision).quiet);
  }

  now += 31000;  // everyone silent past the expiry
  EXPECT_FALSE(ask(a, a.revision).quiet);
}

// The scripts Redis has run, by EVALSHA or EVAL. An EVALSHA of a script
// that a fresh Redis has not seen yet fails (NOSCRIPT), and the EVAL that
// follows runs it: one script all the same.
uint64_t ScriptsRun(IoThread& io, RedisPipeline& raw) {
  const RedisReply r = io.Run(raw.Send(RedisPipeline::Format({"INFO", "commandstats"})));
  const std::string text(r->str, r->len);
  const auto stat = [&](const std::string& command, const std::string& name) -> uint64_t {
    const size_t line = text.find("cmdstat_" + command + ":");
    if (line == std::string::npos) return 0;
    const size_t at = text.find(name + "=", line);
    if (at == std::string::npos || at > text.find('\n', line)) return 0;
    return std::stoull(text.substr(at + name.size() + 1));
  };
  return stat("evalsha", "calls") - stat("evalsha", "failed_calls") + stat("eval", "calls");
}

// Most Syncs find nothing to write: the member was stamped less than a
// resolution ago. Those are answered by a plain read, without the script; the
// first one that is a resolution later still stamps its member and renews the room.
TEST_P(RoomStoreTest, AQuietSyncWithNothingToWriteRunsNoScriptAndADueOneStillStamps) {
  if (!GetParam().sharedAcrossProcesses) GTEST_SKIP() << "the memory store runs no script";
  Client a = Create(), b = Join(a.code);
  Send(RoomCommand::kSync, a);
  const ServiceSettings rules;
  const auto ask = [&](const Client& c) {
    return io.Run(
        store->LoadUnlessQuiet(c.code, {std::string_view(c.self), std::string_view(c.token).substr(c.self.size() + 1)},
                               {c.revision, rules.activeWindowMs, rules.expireMs}));
  };
  RedisPipeline raw(io.Executor(), {"127.0.0.1", SharedRedis().Port()});
  const std::string key = prefix + "room:" + a.code;
  const auto field = [&](const std::string& name) {
    const RedisReply r = io.Run(raw.Send(RedisPipeline::Format({"HGET", key, name})));
    return r->type == REDIS_REPLY_STRING ? std::stoull(std::string(r->str, r->len)) : 0;
  };
  const auto scripts = [&] { return ScriptsRun(io, raw); };
  ASSERT_TRUE(ask(a).quiet);
  const uint64_t stamped = field("t:" + a.self), deadline = field("d");
  ASSERT_EQ(stamped, now);

  now += kSeenResolutionMs - 1;
  const uint64_t before = scripts();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ask(a).quiet);
  EXPECT_EQ(scripts(), before) << "a quiet Sync with nothing to write ran the script";
  EXPECT_EQ(field("t:" + a.self), stamped);
  EXPECT_EQ(field("d"), deadline);

  now += 1;
  EXPECT_TRUE(ask(a).quiet);
  EXPECT_EQ(field("t:" + a.self), now) << "a Sync a resolution later was not stamped";
  EXPECT_EQ(field("d"), now + RoomLifetimeMs(rules)) << "nor the room's lifetime renewed";
  EXPECT_GT(scripts(), before);
  // Its teammate, silent meanwhile, is still in the room's view of time.
  EXPECT_TRUE(ask(b).quiet);
}

// An instance that keeps the stamps of quiet Syncs for a while writes them
// all with one script, on a later read. The batch must not bring back a
// member who left meanwhile, nor move back a stamp that a later Sync wrote.
TEST_P(RoomStoreTest, StampsLeftForLaterLandTogetherWithoutGhostsOrGoingBack) {
  if (!GetParam().sharedAcrossProcesses) GTEST_SKIP() << "the memory store stamps in place";
  Client a = Create(), b = Join(a.code), c = Join(a.code);
  for (Client* m : {&a, &b, &c, &a}) Send(RoomCommand::kSync, *m);
  RedisStoreOptions o = BatchedOptions();
  o.stampsPerCall = 1000;
  RedisRoomStore batched(io.Executor(), o);
  const ServiceSettings rules;
  const auto ask = [&](const Client& m) { return AskQuiet(batched, m, m.revision); };
  RedisPipeline raw(io.Executor(), {"127.0.0.1", SharedRedis().Port()});
  const auto field = [&](const std::string& name) { return StoredField(raw, a.code, name); };
  const auto scripts = [&] { return ScriptsRun(io, raw); };
  now += kSeenResolutionMs;
  const uint64_t due = now, before = scripts();
  for (const Client* m : {&a, &b, &c}) ASSERT_TRUE(ask(*m).quiet);
  EXPECT_EQ(scripts(), before) << "each due stamp ran a script of its own";
  EXPECT_LT(*field("t:" + a.self), due) << "the stamp was written before its batch was due";

  now += 100;
  ASSERT_EQ(Send(RoomCommand::kLeave, c).status, 0u);
  MemberState renamed;
  renamed.playerName = "b2";
  Send(RoomCommand::kSync, b, renamed);  // a later stamp, by the script
  Send(RoomCommand::kSync, b);           // the room is quiet again
  const uint64_t later = *field("t:" + b.self);
  ASSERT_GT(later, due);

  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the batch is due now
  const uint64_t beforeBatch = scripts();
  EXPECT_TRUE(ask(b).quiet);
  EXPECT_EQ(scripts(), beforeBatch + 1) << "the pending stamps did not go in one call";
  EXPECT_EQ(field("t:" + a.self), due);
  EXPECT_EQ(field("t:" + b.self), later) << "the batch moved a later stamp back";
  EXPECT_FALSE(field("t:" + c.self)) << "the batch brought back a member who left";

  // A batch renews the room as the script would.
  Send(RoomCommand::kSync, a);  // the list since c left
  now += kSeenResolutionMs;
  EXPECT_TRUE(ask(a).quiet);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(ask(b).quiet);
  EXPECT_EQ(field("t:" + a.self), now);
  EXPECT_EQ(field("d"), now + RoomLifetimeMs(rules)) << "the room was not renewed";

  // Claims heard while busy are unchecked: thousands of made-up members in
  // one room neither land nor keep the real ones' stamps from landing. They
  // go in calls of the bounded size, each read carrying the next at once.
  now += kSeenResolutionMs;
  const std::string wrong(2 * kTokenSecretBytes, '0');
  for (int i = 0; i < 10000; ++i) batched.NoteSeen(a.code, {"x" + std::to_string(i), wrong});
  for (const Client* m : {&a, &b}) {
    batched.NoteSeen(a.code, {std::string_view(m->self), std::string_view(m->token).substr(m->self.size() + 1)});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const uint64_t beforeFlood = scripts();
  for (int read = 0; read < 11; ++read) EXPECT_TRUE(ask(b).quiet);
  EXPECT_EQ(scripts(), beforeFlood + 11) << "10,002 stamps did not go in calls of 1,000";
  EXPECT_EQ(field("t:" + a.self), now) << "a real stamp among the claims did not land";
  EXPECT_EQ(field("t:" + b.self), now) << "a real stamp among the claims did not land";
  EXPECT_FALSE(field("t:x0"));
  EXPECT_FALSE(field("t:x9999"));
  EXPECT_EQ(field("d"), now + RoomLifetimeMs(rules)) << "the room was not renewed";
}

// A room's deadline is written again only once it would move by the renewal
// resolution, however the member's stamp goes to Redis: the stamp lands every
// stamp resolution, the deadline and the room's place among the live rooms
// only every renewal, and a Sync due nothing writes nothing.
TEST_P(RoomStoreTest, ARoomIsRenewedOnlyOnceItsDeadlineWouldMoveByTheRenewalResolution) {
  if (!GetParam().sharedAcrossProcesses) GTEST_SKIP() << "the memory store renews its rooms in place";
  const ServiceSettings rules;
  struct Path {
    const char* name;
    std::chrono::milliseconds batch;
    bool script;  // the load script stamps, not the instance
  };
  const Path paths[] = {{"written before the answer", std::chrono::milliseconds(0), false},
                        {"left for a batch", std::chrono::milliseconds(50), false},
                        {"by the load script", std::chrono::milliseconds(0), true}};
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    Client a = Create();
    Send(RoomCommand::kSync, a);
    RedisStoreOptions o = BatchedOptions();
    o.stampBatch = path.batch;
    o.renewResolutionMs = 5000;
    o.lifetimeMs = RoomLifetimeMs(rules, o.renewResolutionMs);
    RedisRoomStore renewing(io.Executor(), o);
    RedisPipeline raw(io.Executor(), {"127.0.0.1", SharedRedis().Port()});
    const auto field = [&](const std::string& name) { return StoredField(raw, a.code, name); };
    const auto listed = [&] {
      const RedisReply r = io.Run(raw.Send(RedisPipeline::Format({"ZSCORE", prefix + "rooms", a.code})));
      return r->type == REDIS_REPLY_STRING ? std::stoull(std::string(r->str, r->len)) : 0;
    };
    const auto sync = [&] {
      if (path.script) {
        const std::string_view secret = std::string_view(a.token).substr(a.self.size() + 1);
        EXPECT_TRUE(io.Run(renewing.Load(a.code, {std::string_view(a.self), secret})).found);
        return;
      }
      EXPECT_TRUE(AskQuiet(renewing, a, a.revision).quiet);
      if (path.batch.count() == 0) return;
      std::this_thread::sleep_for(path.batch + std::chrono::milliseconds(10));
      AskQuiet(renewing, a, a.revision);  // carries the batch
    };

    now += kSeenResolutionMs;  // the fixture's commit gave the room the rules' shorter lifetime
    sync();
    const uint64_t renewed = now + o.lifetimeMs;
    ASSERT_EQ(field("d"), renewed);
    ASSERT_EQ(listed(), renewed);

    now += 2000;
    sync();
    EXPECT_EQ(field("t:" + a.self), now) << "the member's stamp waited for the room's renewal";
    EXPECT_EQ(field("d"), renewed) << "renewed before its deadline would move by the renewal resolution";
    EXPECT_EQ(listed(), renewed);

    if (!path.script && path.batch.count() == 0) {
      now += 500;  // the stamp is not due, and the deadline would move by less than the renewal
      const uint64_t before = ScriptsRun(io, raw);
      sync();
      EXPECT_EQ(ScriptsRun(io, raw), before) << "a Sync due nothing wrote";
      now += 2500;
    } else {
      now += 3000;
    }
    sync();
    EXPECT_EQ(field("d"), now + o.lifetimeMs) << "not renewed once its deadline would move by the renewal resolution";
    EXPECT_EQ(listed(), now + o.lifetimeMs);
  }
}

// Once the moment a member could cross has passed, and after every commit, a
// Sync is answered from a second plain read of every member's time instead
// of the script: it must find what the script would, leave the next moment
// with the stamps, and that moment must not land once a commit came between.
TEST_P(RoomStoreTest, PlainReadsAnswerAsTheScriptWouldAndACrossingLandsOnlyAtItsVersion) {
  if (!GetParam().sharedAcrossProcesses) GTEST_SKIP() << "the memory store reads its rooms in place";
  Client a = Create(), b = Join(a.code);
  Send(RoomCommand::kSync, a);
  const uint64_t bSeen = now;
  now += 2000;
  Send(RoomCommand::kSync, a);  // a stamped later than b
  RedisRoomStore batched(io.Executor(), BatchedOptions());
  const ServiceSettings rules;
  const auto ask = [&](const Client& m, uint64_t revision) { return AskQuiet(batched, m, revision); };
  RedisPipeline raw(io.Executor(), {"127.0.0.1", SharedRedis().Port()});
  const std::string key = prefix + "room:" + a.code;
  const auto field = [&](const std::string& name) { return StoredField(raw, a.code, name); };
  const auto scripts = [&] { return ScriptsRun(io, raw); };

  // After a commit: the room as the script hands it over, the asking member seen now.
  now += 500;
  uint64_t before = scripts();
  RoomStore::Glance g = ask(a, a.revision - 1);
  ASSERT_FALSE(g.quiet);
  ASSERT_TRUE(g.loaded.found);
  EXPECT_EQ(g.loaded.version, *field("v"));
  EXPECT_EQ(g.loaded.record.revision, a.revision);
  ASSERT_EQ(g.loaded.record.members.size(), 2u);
  for (const StoredMember& m : g.loaded.record.members) {
    EXPECT_EQ(m.lastSeenMs, m.id == a.self ? now : bSeen) << m.id;
  }
  EXPECT_EQ(scripts(), before) << "a full load ran the script";

  // The moment passed (or a commit dropped it): the members' times tell, and
  // the next moment, b's window from its stored time, waits for the batch.
  io.Run(raw.Send(RedisPipeline::Format({"HDEL", key, "q"})));
  before = scripts();
  EXPECT_TRUE(ask(a, a.revision).quiet);
  EXPECT_EQ(scripts(), before) << "the question ran the script";
  EXPECT_FALSE(field("q")) << "the moment was written before its batch was due";
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(ask(a, a.revision).quiet);
  EXPECT_EQ(field("q"), bSeen + rules.activeWindowMs + 1);

  // A moment found at one version, carried after a commit, is not the new version's.
  io.Run(raw.Send(RedisPipeline::Format({"HDEL", key, "q"})));
  EXPECT_TRUE(ask(a, a.revision).quiet);
  MemberState renamed;
  renamed.playerName = "a2";
  Send(RoomCommand::kSync, a, renamed);
  ASSERT_FALSE(field("q"));
  Client c = Create();  // the batch rides on a read of another room
  Send(RoomCommand::kSync, c);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  before = scripts();
  EXPECT_TRUE(ask(c, c.revision).quiet);
  EXPECT_EQ(scripts(), before + 1) << "the batch did not go";
  EXPECT_FALSE(field("q")) << "a moment of the version before the commit landed";

  // Silent b crosses the window at the moment found: the answer is no longer quiet.
  now = bSeen + rules.activeWindowMs;
  EXPECT_TRUE(ask(a, a.revision).quiet);
  now += 1;
  g = ask(a, a.revision);
  EXPECT_FALSE(g.quiet) << "b crossed the active window unseen";
  EXPECT_TRUE(g.loaded.found);
}

// On Redis's own clock, a quiet Sync soon after a reply that carried Redis's
// time goes by that time moved on, rather than ask for it again: its stamp
// must still land at Redis's time, neither before that reply nor ahead of
// Redis.
TEST_P(RoomStoreTest, AQuietSyncOnRedissClockStampsAtRedissTime) {
  if (!GetParam().sharedAcrossProcesses) GTEST_SKIP() << "the memory store has no clock but its own";
  RedisStoreOptions o;
  o.endpoint = *ParseRedisUrl(SharedRedis().Url());
  o.lifetimeMs = RoomLifetimeMs(ServiceSettings{});
  o.stampResolutionMs = kSeenResolutionMs;
  o.keyPrefix = prefix;
  RedisRoomStore live(io.Executor(), o);
  now = io.Run(live.NowMs());  // the service's rooms live on Redis's time
  Client a = Create(), b = Join(a.code);
  Send(RoomCommand::kSync, a);
  const ServiceSettings rules;
  const auto ask = [&](const Client& m) {
    return io.Run(live.LoadUnlessQuiet(m.code,
                                       {std::string_view(m.self), std::string_view(m.token).substr(m.self.size() + 1)},
                                       {m.revision, rules.activeWindowMs, rules.expireMs}));
  };
  ASSERT_TRUE(ask(a).quiet);
  std::this_thread::sleep_for(std::chrono::milliseconds(kSeenResolutionMs + 50));
  const uint64_t learned = io.Run(live.NowMs());
  ASSERT_TRUE(ask(a).quiet);
  const uint64_t after = io.Run(live.NowMs());
  RedisPipeline raw(io.Executor(), {"127.0.0.1", SharedRedis().Port()});
  const RedisReply t = io.Run(raw.Send(RedisPipeline::Format({"HGET", prefix + "room:" + a.code, "t:" + a.self})));
  ASSERT_EQ(t->type, REDIS_REPLY_STRING) << "the due stamp did not land";
  const uint64_t stamped = std::stoull(std::string(t->str, t->len));
  EXPECT_GE(stamped, learned);
  EXPECT_LE(stamped, after);
}

// A list answer carries every member's state, up to 66 KB each; an instance
// fetches from Redis only those that changed since it last handled them.
TEST_P(RoomStoreTest, AListAnswerFetchesOnlyTheStatesThatChanged) {
  if (!GetParam().sharedAcrossProcesses) GTEST_SKIP() << "the memory store hands over its own states";
  const auto state = [](const char* name) { return Candidates(name, 8, 7); };
  Client a = Create(state("a"));
  std::vector<Client> mates;
  for (const char* name : {"b", "c", "d", "e"}) mates.push_back(Join(a.code, state(name)));
  ASSERT_EQ(Send(RoomCommand::kSync, a).status, 0u);
  ASSERT_EQ(a.members.size(), 5u);

  RedisPipeline raw(io.Executor(), {"127.0.0.1", SharedRedis().Port()});
  const auto sentByRedis = [&] {
    const RedisReply r = io.Run(raw.Send(RedisPipeline::Format({"INFO", "stats"})));
    const std::string info(r->str, r->len);
    const size_t at = info.find("total_net_output_bytes:");
    return std::stoull(info.substr(at + 23));
  };
  const uint64_t before = sentByRedis();
  Send(RoomCommand::kSync, mates[0], state("b2"));  // one state changes
  const RoomResponse r = Send(RoomCommand::kSync, a);
  const uint64_t sent = sentByRedis() - before;
  ASSERT_TRUE(r.hasMembers);
  EXPECT_EQ(Entry(a, mates[0].self).state.playerName, "b2");
  EXPECT_EQ(Entry(a, mates[3].self).state.playerName, "e");
  EXPECT_LT(sent, 2 * 8 * kCandidateBytes) << "Redis sent " << sent << " bytes: more than the one changed state";
}

// A member that floods its room with concurrent changes gets a few of them
// served at a time, so that its teammates' changes still go through.
TEST_P(RoomStoreTest, AMemberFloodingItsRoomDoesNotStarveItsTeammates) {
  if (!GetParam().sharedAcrossProcesses) GTEST_SKIP() << "the memory store answers at once: nothing overlaps";
  Client a = Create(), b = Join(a.code);
  auto named = [](std::string name) {
    MemberState state;
    state.playerName = std::move(name);
    return state;
  };
  std::atomic<bool> stop{false};
  std::atomic<int> busy{0}, served{0}, floodFailed{0};
  std::vector<std::thread> flood;
  for (int t = 0; t < 32; ++t) {
    flood.emplace_back([&, t] {
      Client mine = a;
      for (int i = 0; !stop; ++i) {
        try {
          const RoomResponse r = Send(RoomCommand::kSync, mine, named("flood " + std::to_string(t * 1000 + i)));
          (r.message == kMemberBusyMessage ? busy : served)++;
        } catch (const StoreUnavailable&) {
          ++floodFailed;
        }
      }
    });
  }
  int failed = 0;
  for (int i = 0; i < 40; ++i) {
    try {
      if (Send(RoomCommand::kSync, b, named("teammate " + std::to_string(i))).status != 0) ++failed;
    } catch (const StoreUnavailable&) {
      ++failed;  // "room contended"
    }
  }
  stop = true;
  for (std::thread& t : flood) t.join();
  EXPECT_EQ(failed, 0) << "of the teammate's 40 changes";
  EXPECT_GT(busy.load(), 0) << "the flood was held back";
  EXPECT_GT(served.load(), 0);
}

TEST_P(RoomStoreTest, TwoInstancesOnOneStoreServeOneRoom) {
  const std::unique_ptr<RoomStore> secondStore = GetParam().sharedAcrossProcesses ? MakeStore() : nullptr;
  RoomService second{secondStore ? *secondStore : *store, TestSettings(100)};
  RoomService* const instances[] = {&service, &second};
  int turn = 0;
  // Each request goes to the other instance, as a round-robin proxy sends them.
  auto send = [&](Client& c, RoomCommand command, std::optional<MemberState> state, RoomAction action = {}) {
    return Send(command, c, std::move(state), std::move(action), {}, instances[turn++ % 2]);
  };
  Client a, b;
  ASSERT_EQ(send(a, RoomCommand::kCreate, MemberState{}).status, 0u);
  b.code = a.code;
  ASSERT_EQ(send(b, RoomCommand::kJoin, MemberState{}).status, 0u);
  ASSERT_EQ(send(a, RoomCommand::kSync, std::nullopt, {1, 1, -1, b.self, 0}).status, 0u);
  ASSERT_EQ(send(b, RoomCommand::kSync, std::nullopt, {1, 1, -1, a.self, 0}).status, 0u);
  ASSERT_EQ(send(a, RoomCommand::kSync, std::nullopt, {2, 2, 6, b.self, 99}).status, 0u);
  EXPECT_TRUE(send(b, RoomCommand::kSync, std::nullopt).hasMembers);
  EXPECT_EQ(Entry(b, b.self).pairedWith, a.self);
  EXPECT_EQ(Entry(b, b.self).hintSlot, 6);
  EXPECT_FALSE(send(b, RoomCommand::kSync, std::nullopt).hasMembers) << "both instances agree on the revision";
  EXPECT_FALSE(send(b, RoomCommand::kSync, std::nullopt).hasMembers);

  // Concurrent changes through both instances: none is lost.
  constexpr int kWriters = 3, kChanges = 25;
  std::vector<Client> writers(kWriters);
  for (Client& w : writers) {
    w.code = a.code;
    ASSERT_EQ(send(w, RoomCommand::kJoin, MemberState{}).status, 0u);
  }
  std::vector<std::thread> threads;
  std::vector<std::string> errors(kWriters);
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] {
      Client& me = writers[static_cast<size_t>(t)];
      for (int i = 1; i <= kChanges; ++i) {
        MemberState s;
        s.playerName = "w" + std::to_string(t) + "-" + std::to_string(i);
        try {
          const RoomResponse resp = Send(RoomCommand::kSync, me, s, {}, {}, instances[(t + i) % 2]);
          if (resp.status != 0) errors[static_cast<size_t>(t)] = resp.message;
        } catch (const std::exception& e) {
          // A lost race must not be a 503 to a player; record it rather than abort the run.
          errors[static_cast<size_t>(t)] = e.what();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& e : errors) EXPECT_EQ(e, "");
  a.revision = 0;
  send(a, RoomCommand::kSync, std::nullopt);
  for (int t = 0; t < kWriters; ++t) {
    EXPECT_EQ(Entry(a, writers[static_cast<size_t>(t)].self).state.playerName,
              "w" + std::to_string(t) + "-" + std::to_string(kChanges));
  }
}

// A change answered with the room carries the states that another instance
// wrote, which this one has never held, each under its own member.
TEST_P(RoomStoreTest, AChangeIsAnsweredWithTheStatesAnotherInstanceWrote) {
  const std::unique_ptr<RoomStore> secondStore = GetParam().sharedAcrossProcesses ? MakeStore() : nullptr;
  RoomService second{secondStore ? *secondStore : *store, TestSettings(100)};
  const auto named = [](const char* name) { return Candidates(name, 2, 9); };
  Client a = Create(named("a1"));
  Client b, c;
  b.code = c.code = a.code;
  ASSERT_EQ(Send(RoomCommand::kJoin, b, named("b1"), {}, {}, &second).status, 0u);
  ASSERT_EQ(Send(RoomCommand::kJoin, c, named("c1"), {}, {}, &second).status, 0u);
  ASSERT_EQ(Send(RoomCommand::kSync, b, named("b2"), {}, {}, &second).status, 0u);

  const RoomResponse r = Send(RoomCommand::kSync, a, named("a2"));
  ASSERT_EQ(r.status, 0u) << r.message;
  ASSERT_TRUE(r.hasMembers);
  EXPECT_EQ(Entry(a, a.self).state.playerName, "a2");
  EXPECT_EQ(Entry(a, b.self).state.playerName, "b2");
  EXPECT_EQ(Entry(a, c.self).state.playerName, "c1");
  EXPECT_EQ(Entry(a, c.self).state.candidates.size(), 2u);
}

}  // namespace
}  // namespace tovra::server
