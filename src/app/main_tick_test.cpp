#include "app/main_tick.h"

#include <gtest/gtest.h>

#include "app/recording_host_test_support.h"

namespace tovra {
namespace {

// Ten players, slots 1 to 5 on team 0 and 7 to 11 on team 1, with user ids of 100 plus the slot.
// The local user 101 is therefore slot 1, the only player left without a hero when localPicked is
// false.
GameSession FullLineup(const std::wstring& startKey, bool localPicked) {
  GameSession s;
  s.sessionFolder = L"/logs/a/W3L_1";
  s.startKey = startKey;
  s.localUserId = 101;
  for (int slot : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}) {
    SessionPlayer p;
    p.userId = 100 + static_cast<uint64_t>(slot);
    p.slot = slot;
    p.team = slot <= 5 ? 0 : 1;
    p.heroId = (slot == 1 && !localPicked) ? 0 : 0x48393036;
    s.players.push_back(p);
  }
  return s;
}

// Stands in for the log monitor: each Publish is one new generation.
struct Logs {
  GameSession published;
  int32_t generation = 0;
  void Publish(GameSession s) {
    published = std::move(s);
    ++generation;
  }
  SessionSnapshot Source() {
    // Captures this, so the Logs object must outlive the function it returns.
    return [this](GameSession& shown, int32_t& seen) {
      if (seen == generation) return false;
      shown = published;
      seen = generation;
      return true;
    };
  }
};

TEST(MainTickLogSteps, NewGameStartOrUserDropsTheCue) {
  AppState state;
  testing_support::RecordingHost host;
  Logs logs;
  // Nothing is published yet, so both generations are 0 and the tick stops before it touches the
  // host.
  EXPECT_FALSE(MainTickLogSteps(state, logs.Source(), host));
  GameSession first = FullLineup(L"20240501200000", false);
  first.players.pop_back();
  logs.Publish(first);
  state.cueTarget = CueTarget::Cell(2);
  EXPECT_TRUE(MainTickLogSteps(state, logs.Source(), host));
  EXPECT_EQ(state.cueTarget, CueTarget::None()) << "a new game folder";
  state.cueTarget = CueTarget::Cell(2);
  // Raises the generation with equal content: the snapshot is taken, but folder, start key and
  // user all match.
  logs.Publish(first);
  EXPECT_TRUE(MainTickLogSteps(state, logs.Source(), host));
  EXPECT_EQ(state.cueTarget, CueTarget::Cell(2)) << "the same game again keeps the cue";
  GameSession restarted = first;
  restarted.startKey = L"20240501210000";
  logs.Publish(restarted);
  EXPECT_TRUE(MainTickLogSteps(state, logs.Source(), host));
  EXPECT_EQ(state.cueTarget, CueTarget::None()) << "a later start";
  EXPECT_FALSE(MainTickLogSteps(state, logs.Source(), host)) << "no new generation";
  // One refit for each of the three snapshots taken; the two ticks that returned false added none.
  EXPECT_EQ(host.Count("refit"), 3);
  state.userResizing = true;
  logs.Publish(restarted);
  MainTickLogSteps(state, logs.Source(), host);
  EXPECT_EQ(host.Count("refit"), 3) << "while the user drags, only repaint";
  EXPECT_EQ(host.calls.back(), "repaint");
}

TEST(MainTickLogSteps, LocalPickClearsCandidatesAndACompleteLineupMinimisesOnce) {
  AppState state;
  testing_support::RecordingHost host;
  Logs logs;
  state.currentDetection.slots.push_back(SlotImage{0, 1, 1, {0}});
  logs.Publish(FullLineup(L"20240501200000", false));
  MainTickLogSteps(state, logs.Source(), host);
  EXPECT_EQ(state.currentDetection.slots.size(), 1u);
  EXPECT_EQ(host.Count("minimise"), 0) << "the local player has not picked";

  state.cueTarget = CueTarget::Cell(0);
  logs.Publish(FullLineup(L"20240501200000", true));
  MainTickLogSteps(state, logs.Source(), host);
  EXPECT_EQ(state.cueTarget, CueTarget::None());
  EXPECT_TRUE(state.currentDetection.slots.empty());
  EXPECT_EQ(host.Count("minimise"), 1);
  EXPECT_EQ(state.lastCompleteLineupKey, L"/logs/a/W3L_1|20240501200000");

  logs.Publish(FullLineup(L"20240501200000", true));
  MainTickLogSteps(state, logs.Source(), host);
  EXPECT_EQ(host.Count("minimise"), 1) << "once per key";
  state.screenshotTestMode = true;
  // A start key not seen before, so only the test mode can hold the minimise back.
  logs.Publish(FullLineup(L"20240501220000", true));
  MainTickLogSteps(state, logs.Source(), host);
  EXPECT_EQ(host.Count("minimise"), 1) << "never in screenshot test mode";
  state.screenshotTestMode = false;
  logs.Publish(FullLineup(L"20240501230000", true));
  MainTickLogSteps(state, logs.Source(), host);
  EXPECT_EQ(host.Count("minimise"), 2) << "another game's key";
}

TEST(LocalPlayerHasPicked, OnlyTheLocalUsersPickCounts) {
  GameSession s = FullLineup(L"k", false);
  EXPECT_FALSE(LocalPlayerHasPicked(s));
  // The first player is slot 1, user 101. The other nine had heroes all along, and that did not
  // count.
  s.players[0].heroId = 5;
  EXPECT_TRUE(LocalPlayerHasPicked(s));
  s.localUserId = 0;
  EXPECT_FALSE(LocalPlayerHasPicked(s));
}

// The ticks after an overlay closed put the panel back on top whoever is in
// front; none runs the capture while calibration starts or is open.
TEST(MainTick, CalibrationPausesTheCaptureAndThenRaisesThePanel) {
  testing_support::RecordingCommands commands;
  commands.desk.AddGame(7);
  AppState state;
  Logs logs;
  state.calibrationStarting = true;
  MainTick(state, logs.Source(), commands);
  EXPECT_EQ(commands.desk.captures, 0) << "no capture while calibration starts";
  state.calibrationStarting = false;
  state.panelRaisesLeft = 2;
  commands.desk.foreground = 0;  // the game not (yet) in front
  // The first two ticks bring the count from 2 to 0 with one raise each; the last two find it at 0
  // and raise nothing.
  for (int tick = 0; tick < 4; ++tick) MainTick(state, logs.Source(), commands);
  EXPECT_EQ(commands.desk.panelRaises, 2);
  EXPECT_EQ(state.panelRaisesLeft, 0);
}

}  // namespace
}  // namespace tovra
