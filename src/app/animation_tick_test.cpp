/*
 * Checks which strips the animation tick redraws, using a single local player with a focused
 * candidate, and then that each condition for hiding them is enough alone.
 */
#include "app/animation_tick.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

// The local player focuses a candidate by choosing a cell; that is the
// simplest focused candidate to build without a room.
AppState WithLocalFocus(int32_t slot, int32_t team) {
  AppState s;
  // The same 7 opens the player's entry below, which makes that player the local one.
  s.session.localUserId = 7;
  s.session.players.push_back(SessionPlayer{7, 0, 1, slot, team, slot, L"me", L""});
  s.currentDetection.slots.push_back(SlotImage{2, 1, 1, {0}});
  s.cueTarget = CueTarget::Cell(2);
  return s;
}

TEST(AnimationTickStrips, OnlyBarsOfFocusedPlayers) {
  const std::vector<PanelRect> strips = AnimationTickStrips(WithLocalFocus(3, 0), false);
  ASSERT_EQ(strips.size(), 1u);
  // Slot 3 of team 0 is column 3 - 1 = 2. Columns are 95 apart, so the bar runs from 208 to 286.
  EXPECT_EQ(strips[0].left, 18 + 95 * 2);
  EXPECT_EQ(strips[0].top, 190);
  EXPECT_EQ(strips[0].right, 96 + 95 * 2);
  EXPECT_EQ(strips[0].bottom, 193);
  // Slot 11 of team 1 is column 11 - 7 = 4, the last one accepted; slot 6 below gives -1 and is
  // skipped.
  const std::vector<PanelRect> team1 = AnimationTickStrips(WithLocalFocus(11, 1), false);
  ASSERT_EQ(team1.size(), 1u);
  EXPECT_EQ(team1[0].left, 18 + 95 * 4);
  EXPECT_EQ(team1[0].top, 479);
  EXPECT_TRUE(AnimationTickStrips(WithLocalFocus(6, 1), false).empty()) << "slot 6 has no lineup column";
}

TEST(AnimationTickStrips, NothingWhenItCannotBeSeen) {
  AppState s = WithLocalFocus(3, 0);
  EXPECT_TRUE(AnimationTickStrips(s, true).empty());
  // Each flag is put back before the next is tried.
  s.panelHiddenByHotkey = true;
  EXPECT_TRUE(AnimationTickStrips(s, false).empty());
  s.panelHiddenByHotkey = false;
  s.animationsEnabled = false;
  EXPECT_TRUE(AnimationTickStrips(s, false).empty());
  AppState unfocused = WithLocalFocus(3, 0);
  unfocused.cueTarget = CueTarget::None();
  EXPECT_TRUE(AnimationTickStrips(unfocused, false).empty());
}

}  // namespace
}  // namespace tovra
