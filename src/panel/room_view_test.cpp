/*
 * Checks pixel decoding, the matching of members to players, and the choice of focused candidate.
 * Most cases start from LocalGame and JoinRoom, which agree with each other, and then break one
 * thing at a time, so a failure points at a single rule. Members are addressed by index: 0 is the
 * local one, 1 is user 101 and 2 is user 102.
 */
#include "panel/room_view.h"

#include <gtest/gtest.h>

#include "panel/panel_layout.h"
#include "panel/panel_test_state.h"

namespace tovra {
namespace {

using testing_support::JoinRoom;
using testing_support::LocalGame;
using testing_support::Slot;

// Repeats one 16-bit value, low byte first, as DecodeCandidate expects. The default of 8192 bytes
// is 64 * 64 pixels of two bytes. An odd byte count would lose its last byte, and 0 gives no
// pixels.
CandidateImage Filled(uint16_t value, size_t bytes = 8192) {
  CandidateImage c;
  c.slot = 3;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    c.pixels.push_back(static_cast<uint8_t>(value & 0xFF));
    c.pixels.push_back(static_cast<uint8_t>(value >> 8));
  }
  return c;
}

TEST(DecodeCandidate, Rgb565ExpandsByFloorAndIsOpaque) {
  const SlotImage white = DecodeCandidate(Filled(0xFFFF));
  ASSERT_EQ(white.width, 64);
  ASSERT_EQ(white.height, 64);
  ASSERT_EQ(white.pixels.size(), 4096u);
  EXPECT_EQ(white.slot, 3);
  EXPECT_EQ(white.pixels[4095], 0xFFFFFFFFu);
  // 0x8410 sits mid-range in each channel, where rounding down shows: 16 * 255 / 31 is 131.6 and
  // must give 0x83, and 32 * 255 / 63 is 129.5 and must give 0x81.
  EXPECT_EQ(DecodeCandidate(Filled(0x8410)).pixels[0], 0xFF838183u);

  CandidateImage mixed = Filled(0);
  // Pixel (1, 1) has index 1 * 64 + 1 = 65 and starts at byte 130. Using a single off-origin pixel
  // catches swapped bytes or a wrong stride, which a uniform image would hide.
  mixed.pixels[2 * 65] = 0x1F;  // pixel (1, 1): pure blue, little-endian low byte
  EXPECT_EQ(DecodeCandidate(mixed).pixels[65], 0xFF0000FFu);

  // Besides no data at all, these are one pixel short and one pixel over, so the size has to match
  // exactly.
  for (size_t bytes : {size_t{0}, size_t{8190}, size_t{8194}}) {
    const SlotImage bad = DecodeCandidate(Filled(0xFFFF, bytes));
    EXPECT_EQ(bad.width, 0) << bytes;
    EXPECT_EQ(bad.height, 0) << bytes;
    EXPECT_TRUE(bad.pixels.empty()) << bytes;
  }
}

TEST(RoomMemberForPlayer, StartKeysWithinThreeMinutesAttach) {
  // Each key is compared with the local start of 20:30:00 and the limit of 180 seconds. In the
  // "last bar" case the text before the bar equals the local key, yet the member is refused,
  // because only what follows the bar is read.
  struct Case {
    const char* name;
    std::string sessionKey;
    bool attached;
  } cases[] = {
      {"same start", "abc|20240501203000", true},
      {"two minutes later", "abc|20240501203200", true},
      {"four minutes later", "abc|20240501203400", false},
      {"four minutes earlier, across midnight", "x|20240501202600", false},
      {"only the last bar counts", "20240501203000|20240101000000", false},
      {"unparsable remote key skips the rule", "abc|2024-05-01", true},
      {"impossible date skips the rule", "abc|20240231203000", true},
      {"no bar skips the rule", "20240101000000", true},
  };
  for (const Case& c : cases) {
    // A fresh state per case keeps one key from affecting the next. The seat of member 1 agrees
    // with the session, so the key alone decides the result.
    AppState state = LocalGame();
    JoinRoom(state);
    state.roomSnapshot.members[1].state.sessionKey = c.sessionKey;
    EXPECT_EQ(RoomMemberForPlayer(state, 101) != nullptr, c.attached) << c.name;
  }

  AppState state = LocalGame();
  JoinRoom(state);
  state.session.startKey = L"2024050120";  // too short: the rule is skipped
  // This remote start is years away and would be refused if the local key could be read.
  state.roomSnapshot.members[1].state.sessionKey = "abc|20200101000000";
  EXPECT_NE(RoomMemberForPlayer(state, 101), nullptr);
}

TEST(RoomMemberForPlayer, SeatMustAgreeWithTheSession) {
  AppState state = LocalGame();
  JoinRoom(state);
  EXPECT_EQ(RoomMemberForPlayer(state, 0), nullptr);
  // User 103 plays in the session but JoinRoom adds no member for that id.
  EXPECT_EQ(RoomMemberForPlayer(state, 103), nullptr) << "no member";
  ASSERT_NE(RoomMemberForRow(state, 2), nullptr);
  EXPECT_EQ(RoomMemberForRow(state, 2)->memberId, "m102");

  state.roomSnapshot.members[2].state.slot = 4;
  EXPECT_EQ(RoomMemberForPlayer(state, 102), nullptr) << "published slot differs";
  // The slot is put back first so that the team is the only difference left.
  state.roomSnapshot.members[2].state.slot = 3;
  state.roomSnapshot.members[2].state.team = 1;
  EXPECT_EQ(RoomMemberForPlayer(state, 102), nullptr) << "published team differs";

  state.session.localUserId = 555;  // local player unknown: no row has a member
  for (int r = 0; r < 5; ++r) EXPECT_EQ(RoomMemberForRow(state, r), nullptr);
}

TEST(FocusedCandidateFor, LocalCueAndTeammateFocus) {
  AppState state = LocalGame();
  JoinRoom(state);
  // Local and remote images carry distinct pixel values, so the assertions show which source and
  // which slot an image came from.
  state.currentDetection.slots = {Slot(0, 0xFF000001), Slot(2, 0xFF000002)};
  state.decodedCandidates["m101"] = {Slot(1, 0xFF000011), Slot(5, 0xFF000015)};
  // The lineup is a copy held by the test, so the two references into it stay valid while state is
  // changed below.
  const auto lineup = LocalLineup(state);
  const SessionPlayer& teammate = lineup[0];
  const SessionPlayer& local = lineup[1];

  EXPECT_EQ(FocusedCandidateFor(state, local), nullptr) << "no cue";
  state.cueTarget = CueTarget::Cell(2);
  ASSERT_NE(FocusedCandidateFor(state, local), nullptr);
  EXPECT_EQ(FocusedCandidateFor(state, local)->pixels[0], 0xFF000002u);
  state.cueTarget = CueTarget::Reroll();
  EXPECT_EQ(FocusedCandidateFor(state, local), nullptr) << "a choice, not a cell";

  // Wire value 5 means cell 5, and m101 has an image for it.
  state.roomSnapshot.members[1].state.focusSlot = 5;
  ASSERT_NE(FocusedCandidateFor(state, teammate), nullptr);
  EXPECT_EQ(FocusedCandidateFor(state, teammate)->pixels[0], 0xFF000015u);

  // Each block copies the working state again, so only the condition named in its message can
  // cause the nullptr.
  AppState s = state;
  s.roomSnapshot.members[1].state.focusSlot = 4;
  EXPECT_EQ(FocusedCandidateFor(s, teammate), nullptr) << "focus on a slot it does not have";
  s = state;
  s.roomSnapshot.connected = false;
  EXPECT_EQ(FocusedCandidateFor(s, teammate), nullptr) << "disconnected";
  s = state;
  s.roomSnapshot.members[1].active = false;
  EXPECT_EQ(FocusedCandidateFor(s, teammate), nullptr) << "inactive";
  s = state;
  s.session.ended = true;
  EXPECT_EQ(FocusedCandidateFor(s, teammate), nullptr) << "game over";
  // Only the player passed in is changed; the state still holds a usable focus, so the hero id is
  // what suppresses the image.
  SessionPlayer picked = teammate;
  picked.heroId = 0x48393037;
  EXPECT_EQ(FocusedCandidateFor(state, picked), nullptr) << "already picked";
}

}  // namespace
}  // namespace tovra
