/*
 * Drives a RoomStore through whole sessions and checks the answers as clients see them. Send
 * builds a request from a Client, hands it to Handle and, on success, copies the answer back, so
 * each call continues with the latest token and revision. Time is the two fields now and wall,
 * which tests move by hand instead of sleeping. A Client keeps its old member list when an answer
 * carries none, so a test must sync a client before reading what another one did.
 */
#include "room_store.h"

#include <gtest/gtest.h>

#include <optional>

#include "room/room_wire.h"
#include "room_secrets.h"

namespace tovra::server {
namespace {

// One client's view of its membership, as the real worker keeps it.
struct Client {
  std::string code, token, self;
  uint64_t revision = 0;
  std::vector<RoomMember> members;
};

class RoomStoreTest : public ::testing::Test {
 protected:
  RoomResponse Send(RoomCommand command, Client& c, std::optional<MemberState> state = std::nullopt,
                    RoomAction action = {}) {
    RoomRequest r;
    r.command = static_cast<uint32_t>(command);
    r.roomCode = c.code;
    r.memberToken = c.token;
    r.revision = c.revision;
    r.hasState = state.has_value();
    if (state) r.state = *state;
    r.action = action;
    RoomResponse resp = store.Handle(r, now);
    // A refused answer leaves the client as it was, so a test can go on using its code and token.
    if (resp.status == 0) {
      c.code = resp.roomCode;
      c.token = resp.memberToken;
      c.self = resp.selfMemberId;
      c.revision = resp.revision;
      if (resp.hasMembers) c.members = resp.members;
    }
    return resp;
  }
  Client Create() {
    Client c;
    EXPECT_EQ(Send(RoomCommand::kCreate, c, MemberState{}).status, 0u);
    return c;
  }
  Client Join(const std::string& code) {
    Client c;
    c.code = code;
    const RoomResponse r = Send(RoomCommand::kJoin, c, MemberState{});
    EXPECT_EQ(r.status, 0u) << r.message;
    return c;
  }
  // Each call takes a new action id, so the store never skips it as a repeat. One counter serves
  // all clients, which is enough because ids need only grow per member.
  RoomResponse Act(Client& c, RoomActionKind kind, const std::string& target, int32_t slot = -1, uint64_t fp = 0) {
    return Send(RoomCommand::kSync, c, std::nullopt,
                RoomAction{++actionId, static_cast<uint32_t>(kind), slot, target, fp});
  }
  // The reference points into the viewer's list, and the next answer with members replaces that
  // list; copy the entry to keep it longer. An unknown id fails the test but still returns an
  // empty entry, so the caller can carry on.
  static const RoomMember& Entry(const Client& viewer, const std::string& id) {
    for (const RoomMember& m : viewer.members) {
      if (m.memberId == id) return m;
    }
    static const RoomMember none;
    ADD_FAILURE() << "no member " << id;
    return none;
  }

  uint64_t wall = 1'700'000'000'000'000ull;
  // Members are active for 5000 ms of silence and removed after 30000 ms, with room for 100 rooms.
  // The clock reads `wall` at each call, so changing the field takes effect at once.
  RoomStore store{StoreSettings{5000, 30000, 100, [this] { return wall; }}};
  uint64_t now = 1000;
  uint64_t actionId = 0;
};

TEST_F(RoomStoreTest, CreateAndJoinHandOutCodesIdsAndTokens) {
  Client a = Create();
  ASSERT_EQ(a.code.size(), 8u);
  for (char ch : a.code) EXPECT_NE(kRoomCodeAlphabet.find(ch), std::string_view::npos) << a.code;
  // The secret part alone carries 192 random bits.
  EXPECT_GE(a.token.size() - a.token.find('.') - 1, 32u);
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_EQ(a.members[0].memberId, a.self);

  // A lower-case code must find the room, and the answer must give back the stored spelling, which
  // syncs need.
  std::string lower = a.code;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
  Client b = Join(lower);
  EXPECT_EQ(b.code, a.code);
  ASSERT_EQ(b.members.size(), 2u);
  EXPECT_NE(b.self, a.self);
  EXPECT_NE(b.token, a.token);
}

TEST_F(RoomStoreTest, SixthJoinIsRefused) {
  Client a = Create();
  // The creator and four joiners make five members, the most a room takes.
  for (int i = 0; i < 4; ++i) Join(a.code);
  Client sixth;
  sixth.code = a.code;
  const RoomResponse r = Send(RoomCommand::kJoin, sixth, MemberState{});
  EXPECT_NE(r.status, 0u);
  EXPECT_EQ(r.message, kRoomFullMessage);
  EXPECT_EQ(store.MemberCount(), 5u);
}

TEST_F(RoomStoreTest, IdentityComesFromTheTokenAlone) {
  Client a = Create(), b = Create();
  Client forged = a;
  // Changes the last character whatever it was: '0' becomes '1', anything else becomes '0'. The
  // member id still matches, so only the secret can cause the refusal.
  forged.token.back() = forged.token.back() == '0' ? '1' : '0';
  Client crossRoom = a;
  crossRoom.code = b.code;  // a's token against b's room
  Client noDot = a;
  // Leaves the bare secret, which must not be enough to find its owner.
  noDot.token = a.token.substr(a.token.find('.') + 1);
  Client missing = a;
  missing.code = "ZZZZZZZZ";

  struct Case {
    const char* label;
    Client* client;
    const char* needle;
  };
  const Case cases[] = {
      {"forged secret", &forged, "过期"},
      {"token of another room", &crossRoom, "过期"},
      {"secret without member id", &noDot, "过期"},
      {"unknown room", &missing, "不存在"},
  };
  for (const Case& c : cases) {
    const RoomResponse r = Send(RoomCommand::kSync, *c.client);
    EXPECT_NE(r.status, 0u) << c.label;
    EXPECT_NE(r.message.find(c.needle), std::string::npos) << c.label << ": " << r.message;
  }
  // Failed attempts under a's id must not cost a its own membership.
  EXPECT_EQ(Send(RoomCommand::kSync, a).status, 0u);
}

TEST_F(RoomStoreTest, RevisionMovesOnlyOnRealChanges) {
  Client a = Create(), b = Join(a.code);
  RoomResponse r = Send(RoomCommand::kSync, a);
  // a's revision dates from before b joined, so the first sync brings the list and the second
  // finds nothing new.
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

TEST_F(RoomStoreTest, SilentMembersGoInactiveThenAwayAndEmptyRoomsVanish) {
  Client a = Create(), b = Join(a.code);
  // Both were last heard at 1000 and it is now 7000: 6000 ms is past the active window but short
  // of expiry. The sync marks both inactive, then a active again.
  now += 6000;  // past the active window for both; a speaks now
  Send(RoomCommand::kSync, a);
  EXPECT_TRUE(Entry(a, a.self).active);
  EXPECT_FALSE(Entry(a, b.self).active);

  // Now 32000: b has been silent for 31000 ms and is removed, while a, heard at 7000, has been
  // silent for 25000 ms and stays.
  now += 25000;  // b silent for 31 s
  store.Sweep(now);
  Send(RoomCommand::kSync, a);
  ASSERT_EQ(a.members.size(), 1u);
  // The room still exists, so b is told its token expired; once the room is gone, the join below
  // is told the room is missing.
  EXPECT_NE(Send(RoomCommand::kSync, b).message.find("过期"), std::string::npos);

  // a last spoke at 32000 and is removed at 63000, which empties the room.
  now += 31000;
  store.Sweep(now);
  EXPECT_EQ(store.RoomCount(), 0u);
  Client late;
  late.code = a.code;
  EXPECT_NE(Send(RoomCommand::kJoin, late, MemberState{}).message.find("不存在"), std::string::npos);
}

TEST_F(RoomStoreTest, PairNeedsBothSidesAndUnpairDissolvesIt) {
  Client a = Create(), b = Join(a.code), c = Join(a.code);
  ASSERT_EQ(Act(a, RoomActionKind::kPair, b.self).status, 0u);
  // Only the side that asked is shown as waiting.
  EXPECT_EQ(Entry(a, a.self).pairState, 2u) << "pending";
  EXPECT_TRUE(Entry(a, a.self).pairedWith.empty());

  ASSERT_EQ(Act(b, RoomActionKind::kPair, a.self).status, 0u);
  EXPECT_EQ(Entry(b, a.self).pairedWith, b.self);
  EXPECT_EQ(Entry(b, b.self).pairedWith, a.self);
  EXPECT_EQ(Entry(b, a.self).pairState, 1u);
  EXPECT_EQ(Entry(b, b.self).pairState, 1u);

  // Pairing with someone else first dissolves the old pair.
  ASSERT_EQ(Act(a, RoomActionKind::kPair, c.self).status, 0u);
  // The answer to a's own action already carries the new list, so a needs no extra sync to see b
  // released.
  EXPECT_TRUE(Entry(a, b.self).pairedWith.empty());
  ASSERT_EQ(Act(c, RoomActionKind::kPair, a.self).status, 0u);
  EXPECT_EQ(Entry(c, c.self).pairedWith, a.self);

  // Unpairing names no target, and must clear both sides.
  ASSERT_EQ(Act(c, RoomActionKind::kUnpair, "").status, 0u);
  EXPECT_TRUE(Entry(c, a.self).pairedWith.empty());
  EXPECT_EQ(Entry(c, a.self).pairState, 0u);
  EXPECT_EQ(Entry(c, c.self).pairState, 0u);
}

TEST_F(RoomStoreTest, HintReachesItsTargetWithFreshIds) {
  Client a = Create(), b = Join(a.code);
  ASSERT_EQ(Act(a, RoomActionKind::kHint, b.self, 5, 0xF00D).status, 0u);
  Send(RoomCommand::kSync, b);
  // A copy, because b's next sync replaces the list the entry lives in.
  const RoomMember first = Entry(b, b.self);
  EXPECT_EQ(first.hintSlot, 5);
  EXPECT_EQ(first.hintFrom, a.self);
  EXPECT_EQ(first.hintFingerprint, 0xF00Du);
  EXPECT_GE(first.hintId, wall);
  EXPECT_EQ(Entry(b, a.self).hintId, 0u) << "only the target's entry";

  ASSERT_EQ(Act(a, RoomActionKind::kHint, b.self, -2, 1).status, 0u);
  Send(RoomCommand::kSync, b);
  // `wall` has not moved, so the larger id comes from counting up by one rather than from the
  // clock.
  EXPECT_GT(Entry(b, b.self).hintId, first.hintId);

  // A retried action (same id) is not applied twice.
  const uint64_t id = Entry(b, b.self).hintId;
  // Passes actionId without raising it, which repeats a's last action with another slot. Had it
  // been applied, b's hint id would have changed.
  Send(RoomCommand::kSync, a, std::nullopt, RoomAction{actionId, 2, 3, b.self, 1});
  Send(RoomCommand::kSync, b);
  EXPECT_EQ(Entry(b, b.self).hintId, id);
}

TEST_F(RoomStoreTest, HintIdsKeepGrowingAcrossARestart) {
  Client a = Create(), b = Join(a.code);
  // The clock stands still, so ids rise by one per hint: if the first is W, the last is W + 49,
  // still below the W + 1000 of the restarted store.
  for (int i = 0; i < 50; ++i) Act(a, RoomActionKind::kHint, b.self, 1);
  Send(RoomCommand::kSync, b);
  const uint64_t last = Entry(b, b.self).hintId;

  wall += 1000;  // a restart takes far longer than 50 hints' worth of microseconds
  // A second store knows nothing of the first one's ids. Requests are built by hand here because
  // Send talks to the fixture's store.
  RoomStore restarted{StoreSettings{5000, 30000, 100, [this] { return wall; }}};
  RoomRequest create;
  create.command = 1;
  RoomResponse ra = restarted.Handle(create, now);
  RoomRequest join;
  join.command = 2;
  join.roomCode = ra.roomCode;
  RoomResponse rb = restarted.Handle(join, now);
  RoomRequest hint;
  hint.command = 3;
  hint.roomCode = ra.roomCode;
  hint.memberToken = ra.memberToken;
  hint.action = {1, 2, 0, rb.selfMemberId, 0};
  RoomResponse rh = restarted.Handle(hint, now);
  ASSERT_EQ(rh.status, 0u);
  // Members are listed in the order they joined, so index 1 is the joiner.
  EXPECT_GT(rh.members.at(1).hintId, last);
}

TEST_F(RoomStoreTest, ActionsAreCheckedAgainstTheRoom) {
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
  // b is inactive in the last two cases too, so they also fix the order of checks: a bad slot is
  // reported before an inactive target.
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
  // The refused actions aimed at the other room must have left its member untouched.
  Send(RoomCommand::kSync, other);
  EXPECT_EQ(Entry(other, other.self).hintId, 0u);
  EXPECT_TRUE(Entry(other, other.self).pairedWith.empty());
}

TEST_F(RoomStoreTest, LeaveAnswersEmptyAndCleansUp) {
  Client a = Create(), b = Join(a.code);
  Act(a, RoomActionKind::kPair, b.self);
  Act(b, RoomActionKind::kPair, a.self);
  // Leaving succeeds with an empty code and token, and Send copies both, so b has no membership
  // afterwards.
  const RoomResponse left = Send(RoomCommand::kLeave, b);
  EXPECT_EQ(left.status, 0u);
  EXPECT_TRUE(left.roomCode.empty());
  EXPECT_TRUE(left.memberToken.empty());

  // Leaving must also end the pair on the side that stays.
  Send(RoomCommand::kSync, a);
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_TRUE(a.members[0].pairedWith.empty());
  EXPECT_EQ(a.members[0].pairState, 0u);

  // The last member to leave takes the room with it, without waiting for a sweep.
  Send(RoomCommand::kLeave, a);
  EXPECT_EQ(store.RoomCount(), 0u);
}

TEST_F(RoomStoreTest, UnreadableBodiesAreRefusedNotFatal) {
  const std::vector<uint8_t> garbage = {'T', 'V', 'W', '1', 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // Bytes that cannot be read must come back as an encoded refusal with a message, not as an
  // exception.
  const HandledRequest h = store.HandleBody(garbage.data(), garbage.size(), now);
  const RoomResponse r = DecodeResponse(h.body);
  EXPECT_NE(r.status, 0u);
  EXPECT_FALSE(r.message.empty());
}

TEST_F(RoomStoreTest, ServerRoomLimitIsEnforced) {
  // A limit of two rooms. The empty clock makes the constructor fall back to the system one.
  RoomStore small{StoreSettings{5000, 30000, 2, {}}};
  RoomRequest create;
  create.command = 1;
  // The same request opens a new room each time, so the third one meets the limit.
  EXPECT_EQ(small.Handle(create, now).status, 0u);
  EXPECT_EQ(small.Handle(create, now).status, 0u);
  EXPECT_EQ(small.Handle(create, now).message, kServerFullMessage);
}

}  // namespace
}  // namespace tovra::server
