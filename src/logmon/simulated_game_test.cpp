// The parser against whole games written the way the platform writes them:
// three encodings, three timestamp formats, computer slots, noise.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text_convert.h"
#include "logmon/game_session.h"
#include "logmon/log_location.h"
#include "logsim/log_simulator.h"
#include "testing/temp_tree.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

using SimulatedGame = testing_support::TempTree;

TEST_F(SimulatedGame, FullLineupWithPicksAndLeave) {
  tools::SimulationOptions o;
  o.root = root_.string();
  o.picks = 7;
  o.leave = true;
  // Noise and a very long line are mixed in, and must not change the session that comes out.
  o.noiseBytes = 200000;
  o.longLineBytes = 20000;
  tools::WriteSimulatedGame(o);
  const ResolvedLogFolder folder = ResolveLogFolder(Utf8ToWide(o.root));
  ASSERT_TRUE(folder.accepted);
  const GameSession s = ParseGameSession(folder.logFolder);
  ASSERT_EQ(s.players.size(), 10u) << WideToUtf8(s.statusText);
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.statusText, L"本局已结束 · 10 位平台玩家 · 已选 7/10");
  EXPECT_EQ(s.players[0].name, L"风之子");
  // Players are ordered by slot, and the tenth has slot 11: slot numbers have gaps and are not
  // list positions.
  EXPECT_EQ(s.players[9].slot, 11);
  EXPECT_EQ(s.localSlot, 1);
  EXPECT_NE(s.players[0].heroId, 0u);
  EXPECT_FALSE(s.players[0].heroName.empty());
  // Seven of ten have picked, so the last player has none and keeps hero id 0.
  EXPECT_EQ(s.players[9].heroId, 0u);
}

TEST_F(SimulatedGame, ComputerSlotsAreLeftOut) {
  tools::SimulationOptions o;
  o.root = root_.string();
  o.humans = 8;
  o.picks = 8;
  // An index among the humans, not a slot: index 6 turns out to be slot 8 below.
  o.localIndex = 6;
  tools::WriteSimulatedGame(o);
  const GameSession s = ParseGameSession(ResolveLogFolder(Utf8ToWide(o.root)).logFolder);
  ASSERT_EQ(s.players.size(), 8u) << WideToUtf8(s.statusText);
  EXPECT_EQ(s.statusText, L"当前对局 · 8 位平台玩家 · 已选 8/8");
  EXPECT_EQ(s.players.back().slot, 9);
  EXPECT_EQ(s.localSlot, 8);
  // The colour stays -1 until a diagnostics entry matches the slot, so 3 shows that the main log
  // was joined to the core log.
  EXPECT_EQ(s.players[2].color, 3) << "diagnostics mark the slot colours";
}

}  // namespace
}  // namespace tovra
