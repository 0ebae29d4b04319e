/*
 * Pins down where the cue frame lands, what hides it and how its colour pulses, without opening a
 * window. LiveGame and Live build facts and state under which the cue shows, and the tests then
 * vary them one step at a time. DecideCue and CuePenFor are called directly, so gathering the
 * facts and updating cueVisible are not exercised here.
 */
#include "capture/cue_overlay.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

// The client area starts at (0, 0), so expected screen positions equal positions inside the game.
CueWindowFacts LiveGame() {
  CueWindowFacts f;
  f.cueWindowExists = f.gameWindowExists = f.gameForeground = true;
  f.clientWidth = 1920;
  f.clientHeight = 1080;
  return f;
}

AppState Live(CueTarget target) {
  AppState s;
  s.cueTarget = target;
  s.statusIsLiveResult = true;
  return s;
}

TEST(DecideCue, FramesTheCellWithAMargin) {
  const CuePlacement p = DecideCue(Live(CueTarget::Cell(5)), LiveGame());
  ASSERT_TRUE(p.show);
  // The margin is 7 on each side: the cell starts at (1588, 922) and measures 91 x 73, which gives
  // 1581, 915, 105 and 87.
  EXPECT_EQ(p.x, 1581);
  EXPECT_EQ(p.y, 915);
  EXPECT_EQ(p.width, 105);
  EXPECT_EQ(p.height, 87);
  CueWindowFacts moved = LiveGame();
  moved.clientLeft = 100;
  moved.clientTop = 50;
  EXPECT_EQ(DecideCue(Live(CueTarget::Cell(5)), moved).x, 1681) << "follows the game's client area";
  const CuePlacement reroll = DecideCue(Live(CueTarget::Reroll()), LiveGame());
  // The reroll button is marked through grid cell 9, so its frame must start one margin outside
  // that cell.
  const CellRectangle cell9 = CellRect(1920, 1080, 9, kDefaultGrid);
  EXPECT_EQ(reroll.x, cell9.left - 7);
  EXPECT_EQ(reroll.y, cell9.top - 7);
}

TEST(DecideCue, EveryConditionThatHidesIt) {
  struct Case {
    const char* label;
    std::function<void(AppState&, CueWindowFacts&)> change;
  };
  // Each entry spoils one condition of a cue that would otherwise show, so a failing label points
  // at the check that was lost. A new reason to hide the cue belongs in this table.
  const Case cases[] = {
      {"no target", [](AppState& s, CueWindowFacts&) { s.cueTarget = CueTarget::None(); }},
      {"screenshot test mode", [](AppState& s, CueWindowFacts&) { s.screenshotTestMode = true; }},
      {"capture paused", [](AppState& s, CueWindowFacts&) { s.capturePaused = true; }},
      {"hidden by F8", [](AppState& s, CueWindowFacts&) { s.panelHiddenByHotkey = true; }},
      {"not a live result", [](AppState& s, CueWindowFacts&) { s.statusIsLiveResult = false; }},
      {"no game window", [](AppState&, CueWindowFacts& f) { f.gameWindowExists = false; }},
      {"game minimised", [](AppState&, CueWindowFacts& f) { f.gameMinimised = true; }},
      {"game in the background", [](AppState&, CueWindowFacts& f) { f.gameForeground = false; }},
      {"empty client area", [](AppState&, CueWindowFacts& f) { f.clientWidth = 0; }},
      {"no cue window", [](AppState&, CueWindowFacts& f) { f.cueWindowExists = false; }},
      {"panel minimised, cue chosen in the panel", [](AppState&, CueWindowFacts& f) { f.mainMinimised = true; }},
      {"local player picked",
       [](AppState& s, CueWindowFacts&) {
         s.session.localUserId = 7;
         // The entry carries the same id 7 as localUserId, which makes the pick count as the local
         // player's.
         s.session.players.push_back(SessionPlayer{7, 0x48393036, 1, 1, 0, 1, L"", L""});
       }},
  };
  for (const Case& c : cases) {
    AppState s = Live(CueTarget::Cell(5));
    CueWindowFacts f = LiveGame();
    c.change(s, f);
    EXPECT_FALSE(DecideCue(s, f).show) << c.label;
  }
  // Counterpart of the minimised case in the table: the facts are the same and only cueFromHint
  // differs.
  AppState hinted = Live(CueTarget::Cell(5));
  hinted.cueFromHint = true;
  CueWindowFacts minimised = LiveGame();
  minimised.mainMinimised = true;
  EXPECT_TRUE(DecideCue(hinted, minimised).show) << "a hint cue stays on the game while the panel is minimised";
}

TEST(CuePenFor, PulseAndColourFamilies) {
  // One full pulse: down by 28 a tick to 143, then up again, so the step from tick 7 back to 0 is
  // also 28.
  const uint32_t expected[] = {255, 227, 199, 171, 143, 171, 199, 227};
  for (int tick = 0; tick < 8; ++tick) {
    EXPECT_EQ(CuePenFor(tick, CueTarget::Cell(3), 1.0).rgb, (55u << 16) | (expected[tick] << 8) | 90u) << tick;
  }
  EXPECT_EQ(CuePenFor(0, CueTarget::Reroll(), 1.0).rgb, 0xFFBF2Du) << "(255, 191, 45)";
  EXPECT_EQ(CuePenFor(4, CueTarget::Skin(), 1.0).rgb, (143u << 16) | ((192u * 143 / 256) << 8) | 45u);
  EXPECT_EQ(CuePenFor(0, CueTarget::Cell(0), 1.0).width, 3);
  // 3 x 1.5 is 4.5, and lround takes the half away from zero.
  EXPECT_EQ(CuePenFor(0, CueTarget::Cell(0), 1.5).width, 5);
}

}  // namespace
}  // namespace tovra
