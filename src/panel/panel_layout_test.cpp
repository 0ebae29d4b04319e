/*
 * Checks the panel's geometry and row rules against numbers worked out by hand. Most cases start
 * from LocalGame, where the local player sits in row 1 of team 0, and add JoinRoom when room
 * members matter. They then change one part of the state and ask again, which works because the
 * layout functions keep nothing between calls. Order matters within a test, since later
 * expectations build on earlier changes.
 */
#include "panel/panel_layout.h"

#include <gtest/gtest.h>

#include "panel/panel_test_state.h"

namespace tovra {
namespace {

using testing_support::JoinRoom;
using testing_support::LocalGame;
using testing_support::Player;
using testing_support::Slot;

TEST(PanelScale, EachEdgeRoundedHalfAwayFromZeroOnItsOwn) {
  AppState state;
  state.panelWidthScale = 0.5;
  state.panelHeightScale = 1.0;
  state.uiScale = 1.0;
  // 1 -> 0.5 -> 1 and 2 -> 1: a rounded width would have been 1, per edge it is 0.
  EXPECT_EQ(ScaleRect(state, {1, 1, 2, 3}), (PanelRect{1, 1, 1, 3}));
  // -0.5 becomes -1, where rounding by floor(x + 0.5) would give 0.
  EXPECT_EQ(ScaleX(state, -1), -1) << "half away from zero, not towards +inf";
  EXPECT_EQ(ScaleX(state, 3), 2);

  state.panelWidthScale = 0.8;
  state.panelHeightScale = 1.2;
  state.uiScale = 1.5;
  // 15 * 0.8 * 1.5 = 18; the larger factor would give 27.
  EXPECT_EQ(ScaleSize(state, 15), 18) << "fonts and pens follow the smaller factor";
  EXPECT_EQ(ScaleY(state, 10), 18);
}

TEST(PanelScale, CandidateOfSlotFiveInRowTwoAtOneAndAHalf) {
  AppState state;
  state.uiScale = 1.5;
  // Slot 5 is column 1 of the second line: left 714 + 70 = 784, top 204 + 102 + 68 = 374. The cell
  // has a place even though this row has no candidates.
  EXPECT_EQ(CandidateLogical(state, 2, 5), (PanelRect{784, 374, 848, 438}));
  // Only uiScale is set, so these numbers rely on both panel scales starting at 1.
  EXPECT_EQ(CandidateRect(state, 2, 5), (PanelRect{1176, 561, 1272, 657}));
  EXPECT_EQ(CandidateRect(state, 2, 8), PanelRect{}) << "only eight cells exist";
}

TEST(TeamLineup, EmptySeatsCopiedPlayersAndTheUnknownTeam) {
  AppState state = LocalGame();
  state.session.players.push_back(Player(999, 3, 0, L"后来者"));  // duplicate seat: last wins
  const auto team0 = TeamLineup(state, 0);
  EXPECT_EQ(team0[0].userId, 101u);
  EXPECT_EQ(team0[2].userId, 999u);
  EXPECT_EQ(team0[2].name, L"后来者");
  // An empty seat still knows its slot and colour, so it can be drawn in its place.
  EXPECT_EQ(team0[4].userId, 0u);
  EXPECT_EQ(team0[4].slot, 5);
  EXPECT_EQ(team0[4].color, 5);
  EXPECT_EQ(team0[4].playerId, -1);

  const auto team1 = TeamLineup(state, 1);
  EXPECT_EQ(team1[0].userId, 200u);
  // Row 1 of team 1 is slot 7 + 1.
  EXPECT_EQ(team1[1].slot, 8);
  EXPECT_EQ(team1[1].team, 1);

  for (const SessionPlayer& row : TeamLineup(state, -1)) {
    EXPECT_EQ(row.userId, 0u);
    EXPECT_EQ(row.slot, -1);
    EXPECT_EQ(row.team, -1);
    EXPECT_EQ(row.color, -1);
  }
}

TEST(LocalRowIndex, FirstMatchingRowElseZero) {
  AppState state = LocalGame();
  EXPECT_EQ(LocalTeam(state), 0);
  // Being in row 1 keeps the local row distinct from the fallback value 0.
  EXPECT_EQ(LocalRowIndex(state), 1);

  state.session.localUserId = 555;  // not in the session
  // An id that no player has leaves the team unknown, so the lineup holds placeholders and the row
  // index falls back.
  EXPECT_EQ(LocalTeam(state), -1);
  EXPECT_EQ(LocalRowIndex(state), 0);
  for (const SessionPlayer& row : LocalLineup(state)) {
    EXPECT_EQ(row.userId, 0u);
    EXPECT_EQ(row.color, -1);
  }
  // Row 0 then acts as the local row: it takes the local candidates.
  state.currentDetection.slots = {Slot(6)};
  EXPECT_TRUE(RowHasSecondCandidateLine(state, 0));
  // 650 plus one second line of 64.
  EXPECT_EQ(PanelLogicalHeight(state), 714);

  state.session.localUserId = 0;  // a userId of 0 never matches an empty seat
  EXPECT_EQ(LocalRowIndex(state), 0);
}

TEST(PanelLogicalHeight, EachSecondLinePushesLaterRowsDown) {
  AppState state = LocalGame();
  JoinRoom(state);
  EXPECT_EQ(PanelLogicalHeight(state), 650);
  EXPECT_EQ(RowTop(state, 4), 408);

  // Slot 4 is the lowest that opens a second line, so this pins the boundary from above; slot 3
  // below pins it from the other side.
  state.currentDetection.slots = {Slot(0), Slot(4)};  // local row 1
  state.decodedCandidates["m102"] = {Slot(7)};        // row 2
  EXPECT_EQ(PanelLogicalHeight(state), 650 + 128);
  // Row 1 has a second line itself, but that moves only the rows after it.
  EXPECT_EQ(RowTop(state, 1), 102);
  EXPECT_EQ(RowTop(state, 2), 204 + 64);
  EXPECT_EQ(RowTop(state, 3), 306 + 128);
  // Top 102 + 78 = 180; bottom 102 + 176 + 64 = 342, grown by the row's own second line.
  EXPECT_EQ(RowBandLogical(state, 1), (PanelRect{518, 180, 1103, 342}));
  EXPECT_EQ(RightStatusLogical(state), (PanelRect{530, 737, 1100, 762}));
  // 615 + 128, the same shift as the status line.
  EXPECT_EQ(ColumnDividerLogical(state).bottom, 743);

  state.decodedCandidates["m102"] = {Slot(3)};  // first line only
  EXPECT_FALSE(RowHasSecondCandidateLine(state, 2));
}

TEST(RowCandidates, OnlyTeammatesOtherThanTheLocalMember) {
  AppState state = LocalGame();
  JoinRoom(state);
  state.decodedCandidates["m101"] = {Slot(0)};
  // An entry under the local member's own id must not show up in the local row, and its slot 5
  // would reveal itself as a second line in the last check.
  state.decodedCandidates["me"] = {Slot(5)};
  ASSERT_NE(RowCandidates(state, 0), nullptr);
  EXPECT_EQ(RowCandidates(state, 0)->size(), 1u);
  EXPECT_EQ(RowCandidates(state, 1), nullptr) << "local row";
  EXPECT_EQ(RowCandidates(state, 2), nullptr) << "member without an entry";
  EXPECT_EQ(RowCandidates(state, 3), nullptr) << "player without a member";

  // A member that is the local member itself, shown in a teammate's row,
  // brings neither candidates nor a second line.
  state.roomSnapshot.members[0].state.userId = 101;
  state.roomSnapshot.members[0].state.slot = 1;
  // The teammate's member is removed so that row 0 can lead only to the local member; the row is
  // not the local one, so the check on the member id has to refuse it.
  state.roomSnapshot.members.erase(state.roomSnapshot.members.begin() + 1);
  EXPECT_EQ(RowCandidates(state, 0), nullptr);
  EXPECT_FALSE(RowHasSecondCandidateLine(state, 0));
}

TEST(ButtonRect, PositionsFollowTheVisibleButtons) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool member;
    PanelRect reroll;
    PanelRect skin;
  } cases[] = {
      {"both shown", 3, true, {587, 110, 635, 158}, {644, 110, 692, 158}},
      {"reroll hidden: skin moves up", 2, true, {}, {587, 110, 635, 158}},
      {"skin hidden", 1, true, {587, 110, 635, 158}, {}},
      {"both hidden", 0, true, {}, {}},
      {"no member: both shown", 0, false, {587, 110, 635, 158}, {644, 110, 692, 158}},
  };
  for (const Case& c : cases) {
    AppState state = LocalGame();
    JoinRoom(state);
    // This member belongs to row 0, a teammate's row. Bit 0 shows reroll and bit 1 shows skin.
    state.roomSnapshot.members[1].state.flags = c.flags;
    // The flags are 0 in this case, so the buttons appear because the member is gone, not because
    // of its bits.
    if (!c.member) state.roomSnapshot.members.erase(state.roomSnapshot.members.begin() + 1);
    // The random button ignores the flags and keeps the first place throughout.
    EXPECT_EQ(ButtonRect(state, 0, 0), (PanelRect{530, 110, 578, 158})) << c.name;
    EXPECT_EQ(ButtonRect(state, 0, 1), c.reroll) << c.name;
    EXPECT_EQ(ButtonRect(state, 0, 2), c.skin) << c.name;
  }
}

TEST(ButtonRect, LocalRowFollowsTheSettings) {
  // No room is joined, so the settings alone decide.
  AppState state = LocalGame();
  state.showRerollRow = false;
  EXPECT_FALSE(ButtonVisible(state, 1, 1));
  EXPECT_EQ(ButtonRect(state, 1, 1), PanelRect{});
  // Skin takes position 1: left 530 + 57 = 587, top 102 + 110 = 212.
  EXPECT_EQ(ButtonRect(state, 1, 2), (PanelRect{587, 212, 635, 260}));
  state.showSkinRow = false;
  EXPECT_EQ(ButtonRect(state, 1, 2), PanelRect{});
  EXPECT_TRUE(ButtonVisible(state, 1, 0));
}

TEST(RowDimmedByPairing, OnlyThePartnerAndMyselfStayLit) {
  AppState state = LocalGame();
  JoinRoom(state);
  for (int r = 0; r < 5; ++r) EXPECT_FALSE(RowDimmedByPairing(state, r)) << "not paired, row " << r;

  // Set on the local member only; the partner's own entry is not consulted.
  state.roomSnapshot.members[0].pairedWith = "m102";
  EXPECT_TRUE(RowDimmedByPairing(state, 0)) << "another teammate";
  EXPECT_FALSE(RowDimmedByPairing(state, 1)) << "myself";
  EXPECT_FALSE(RowDimmedByPairing(state, 2)) << "the partner";
  EXPECT_TRUE(RowDimmedByPairing(state, 3)) << "no member";

  // The pairing is still stored, but without a local member to read it from no row is dimmed.
  state.roomSnapshot.selfMemberId = "gone";  // local member not in the snapshot
  EXPECT_FALSE(RowDimmedByPairing(state, 0));
}

TEST(PanelFixedAreas, LineupCellsAndMenuItems) {
  // Last cell of the lower lineup: left 18 + 95 * 4 = 398, top 397.
  EXPECT_EQ(LineupPortraitLogical(1, 4), (PanelRect{398, 397, 476, 475}));
  EXPECT_EQ(LineupBarLogical(0, 0), (PanelRect{18, 190, 96, 193}));
  EXPECT_EQ(LineupNameLogical(0, 2), (PanelRect{205, 199, 291, 227}));
  // Last of the seven items: top 42 + 31 * 6 = 228, and 29 units tall.
  EXPECT_EQ(MenuItemLogical(6), (PanelRect{912, 228, 1106, 257}));
}

}  // namespace
}  // namespace tovra
