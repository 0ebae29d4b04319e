/*
 * Writes small log files into a temporary folder, parses them and compares the resulting session,
 * then checks the line-up key on sessions built by hand. The fixture's Game writes one game folder
 * and Parse reads the whole tree, so a test can call them in turn to see how the result changes.
 * Expected values spell out which record wins when several speak of the same slot.
 */
#include "logmon/game_session.h"

#include <stdexcept>

#include "testing/temp_tree.h"

namespace tovra {
namespace {

// Game writes a DxWorker or Main file only when lines are given for it; an empty list leaves that
// family without a new file. Tests that need an unreadable log put a directory under a log file's
// name.
class GameSessionParse : public testing_support::TempTree {
 protected:
  // One game folder with the three families; lines carry their own times.
  void Game(std::initializer_list<std::wstring> core, std::initializer_list<std::wstring> dx = {},
            std::initializer_list<std::wstring> main = {}, const std::string& folder = "lv1/W3L_2024-05-01_20-00-00") {
    WriteLines(folder + "/corelog24-05-01.log", core);
    if (dx.size()) WriteLines(folder + "/DxWorker.dll_2024-05-01.log", dx);
    if (main.size()) WriteLines(folder + "/Main_2024-05-01.log", main);
  }
  GameSession Parse() { return ParseGameSession(W()); }
};

// The digits of this time become the start key 20240501200000, and UserId 77 becomes the local
// user.
const std::wstring kStart = L"[2024-05-01 20:00:00] onGameStart [map] UserId[77]";

// Counts seconds from 20:00:00, so At(75, ...) is stamped 20:01:15. Values stay below 3600, since
// the hour is fixed.
std::wstring At(int second, const std::wstring& text) {
  wchar_t stamp[32];
  swprintf(stamp, 32, L"[2024-05-01 20:%02d:%02d] ", second / 60, second % 60);
  return stamp + text;
}

// Goes through the statuses in the order a user can meet them. The first Game call binds user 77
// to slot 3 through player id 5, yet no player is reported because there is no start record. The
// session folder is already filled in. One unreadable file then turns the waiting status into the
// unreadable one.
TEST_F(GameSessionParse, StatusBeforeAGameStarts) {
  EXPECT_EQ(ParseGameSession(L"").statusText, kStatusNotConfigured);
  EXPECT_EQ(ParseGameSession(W("missing")).statusText, kStatusFolderUnusable);
  EXPECT_EQ(Parse().statusText, kStatusNoGameFolder);
  Game({At(1, L"setPlayerInfo PLAYERID[5]SLOTID[3]TEAMID[0]"), At(2, L"addPlayerInfo USERID[77]PLAYERID[5]NAME[A]")});
  GameSession s = Parse();
  EXPECT_EQ(s.statusText, kStatusWaitingStart);
  EXPECT_TRUE(s.players.empty());
  EXPECT_EQ(s.sessionFolder, W("lv1/W3L_2024-05-01_20-00-00"));
  Dir("lv1/W3L_2024-05-01_20-00-00/Main_unreadable.log");  // a directory cannot be read as a file
  EXPECT_EQ(Parse().statusText, kStatusUnreadable);
}

TEST_F(GameSessionParse, PlayersFromSlotsUserIdsAndNames) {
  Game({At(0, L"setPlayerInfo PLAYERID[9]SLOTID[1]TEAMID[0] stale, before the start"), kStart,
        At(1, L"setPlayerInfo PLAYERID[5]SLOTID[3]TEAMID[0]"),
        At(2, L"addPlayerInfo USERID[77]PLAYERID[5]NAME[\u5f20\u4e09]"),
        At(3, L"setPlayerInfo PLAYERID[6]SLOTID[4]TEAMID[0]"),  // never gets a user id
        At(4, L"sendRGPSaveData HostId[88] SlotId[8]"),         // user id without player id
        At(5, L"setPlayerInfo PLAYERID[7]SLOTID[9]TEAMID[1]"), At(6, L"sendRGPSaveData HostId[90] SlotId[9]"),
        At(7, L"addPlayerInfo USERID[91]PLAYERID[7]NAME[other]"),  // disagrees with the slot's user id
        At(8, L"addPlayerInfo USERID[0]PLAYERID[6]NAME[zero]"),
        At(9, L"sendPlayerHero HeroId[1211510326]HeroName[Keeper]")},
       {L"time=20:00:10 user: 77, GOT Team id: 0, heroId: 1211510326",
        L"time=20:00:11 VPN_SCORE_HERO ulPlayerId: 90 HeroID: 1211510327",
        L"time=20:00:12 user: 12345, GOT Hero id: 99, team: 1"},
       {L"05-01 20:00:05 [PlayerInfo] pid: 7, name: \u674e\u56db", L"05-01 20:00:06 [PlayerInfo] pid: 5, name: ???"});
  const GameSession s = Parse();
  ASSERT_EQ(s.players.size(), 3u) << WideToUtf8(s.statusText);
  const SessionPlayer& a = s.players[0];
  EXPECT_EQ(a, (SessionPlayer{77, 1211510326, 5, 3, 0, -1, L"\u5f20\u4e09", L"Keeper"}));
  EXPECT_EQ(s.players[1], (SessionPlayer{88, 0, -1, 8, -1, -1, L"", L""}));
  EXPECT_EQ(s.players[2], (SessionPlayer{90, 1211510327, 7, 9, 1, -1, L"\u674e\u56db", L""}));
  EXPECT_EQ(s.localUserId, 77u);
  EXPECT_EQ(s.localSlot, 3);
  EXPECT_FALSE(s.ended);
  EXPECT_EQ(s.startKey, L"20240501200000");
  EXPECT_EQ(s.statusText, L"当前对局 · 3 位平台玩家 · 已选 2/3");
}

// The start at 20:00:10 drops slot 3, the leave and the local user 77 from before it; only slot 2
// remains. In the second game the leave follows the only start, so it ends the session, whose
// player is still listed.
TEST_F(GameSessionParse, LaterStartDiscardsEarlierRecordsAndLeaveEnds) {
  Game({kStart, At(1, L"setPlayerInfo PLAYERID[5]SLOTID[3]TEAMID[0]"), At(2, L"W3GS_LEAVEGAME"),
        At(10, L"onGameStart [again]"), At(11, L"sendRGPSaveData HostId[66] SlotId[2]")});
  GameSession s = Parse();
  EXPECT_EQ(s.startKey, L"20240501200010");
  EXPECT_EQ(s.localUserId, 0u) << "second start record has no UserId";
  EXPECT_EQ(s.localSlot, -1);
  EXPECT_FALSE(s.ended) << "the leave came before the latest start";
  ASSERT_EQ(s.players.size(), 1u);
  EXPECT_EQ(s.players[0].slot, 2);
  Game({kStart, At(1, L"sendRGPSaveData HostId[66] SlotId[2]"), At(2, L"W3GS_LEAVEGAME")});
  s = Parse();
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.statusText, L"本局已结束 · 1 位平台玩家 · 已选 0/1");
}

// By the expected results, the entry with pid=1 describes slot 2 and the one with pid=2 slot 3.
// AI=1 removes slot 2 although a user id was logged for it. In the second game the last line says
// AI=0, so slot 2 is back with color 2; slot 3 has no entry there and keeps color -1.
TEST_F(GameSessionParse, SlotDiagnosticsMarkComputerSlots) {
  Game({kStart, At(1, L"sendRGPSaveData HostId[66] SlotId[2]"), At(2, L"sendRGPSaveData HostId[67] SlotId[3]")}, {},
       {L"05-01 20:00:03 [LoadingSlotDiag] index=0,pid=1,status=2,AI=1,team=0,color=2 "
        L"index=1,pid=2,status=2,AI=0,team=0,color=3"});
  GameSession s = Parse();
  ASSERT_EQ(s.players.size(), 1u);
  EXPECT_EQ(s.players[0].slot, 3);
  EXPECT_EQ(s.players[0].color, 3);
  Game({kStart, At(1, L"sendRGPSaveData HostId[66] SlotId[2]"), At(2, L"sendRGPSaveData HostId[67] SlotId[3]")}, {},
       {L"05-01 20:00:03 [LoadingSlotDiag] index=0,pid=1,status=2,AI=1,team=0,color=2",
        L"05-01 20:00:04 [LoadingSlotDiag] index=0,pid=1,status=2,AI=0,team=0,color=2"});
  s = Parse();
  ASSERT_EQ(s.players.size(), 2u) << "the last diagnostics line decides";
  EXPECT_EQ(s.players[0].color, 2);
  EXPECT_EQ(s.players[1].color, -1);
}

// Slot 3 has a player id but no user id, which is not enough to count as a player. Once a player
// is bound, an unreadable file only adds a suffix to the status, where it replaced the status
// before a start.
TEST_F(GameSessionParse, StatusWhenNoPlayerIsBoundAndPartialLogs) {
  Game({kStart, At(1, L"setPlayerInfo PLAYERID[5]SLOTID[3]TEAMID[0]")});
  EXPECT_EQ(Parse().statusText, kStatusNoPlayerBound);
  Game({kStart, At(1, L"sendRGPSaveData HostId[66] SlotId[2]")});
  Dir("lv1/W3L_2024-05-01_20-00-00/Main_locked.log");
  EXPECT_EQ(Parse().statusText, L"当前对局 · 1 位平台玩家 · 已选 0/1 · 部分日志暂不可读");
}

// A/W3L_1 holds no number out of range, so the throw shows that B/W3L_0 was parsed despite its
// lower folder name. 99999999999 does not fit the int32_t player id. The second version holds
// 2^64, one more than uint64_t can store, but in events that are ignored.
TEST_F(GameSessionParse, NewestFolderAndOutOfRangeNumbers) {
  Game({kStart, At(1, L"sendRGPSaveData HostId[66] SlotId[2]")}, {}, {}, "A/W3L_1");
  Game({L"[2024-05-01 20:00:00] onGameStart [b]", At(1, L"setPlayerInfo PLAYERID[99999999999]SLOTID[1]TEAMID[0]")}, {},
       {}, "B/W3L_0");
  EXPECT_THROW(Parse(), std::out_of_range);
  Game({L"[2024-05-01 20:00:00] onGameStart [b]", At(1, L"sendPlayerHero HeroId[5]HeroName[unknown]"),
        At(2, L"sendPlayerHero HeroId[18446744073709551616]HeroName[]")},
       {L"time=20:00:03 user: 99999999999999999999, GOT Team id: 0, heroId: 0"}, {}, "B/W3L_0");
  EXPECT_NO_THROW(Parse()) << "numbers of ignored events are never converted";
}

// Player id and color stay at -1, since CompleteLineupKey does not read them.
SessionPlayer P(uint64_t user, int32_t slot, int32_t team, uint64_t hero = 1211510326) {
  return SessionPlayer{user, hero, -1, slot, team, -1, L"", L""};
}

// Each variant changes its own copy of the full line-up, so one change at a time has to cost the
// key. Index 4 is slot 5, which needs team 0; index 9 is slot 11. Hero id 4294967296 is one above
// the accepted maximum. An eleventh player fails on the count alone, before any slot is looked up.
TEST(CompleteLineupKey, TenDistinctPickedPlayersInTheirSlots) {
  GameSession full;
  full.sessionFolder = L"/logs/a/W3L_1";
  full.startKey = L"20240501200000";
  for (int s = 1; s <= 5; ++s) full.players.push_back(P(100 + s, s, 0));
  for (int s = 7; s <= 11; ++s) full.players.push_back(P(100 + s, s, 1));
  EXPECT_EQ(CompleteLineupKey(full).value_or(L"none"), L"/logs/a/W3L_1|20240501200000");

  auto variant = [&](auto change) {
    GameSession s = full;
    change(s);
    return CompleteLineupKey(s).has_value();
  };
  EXPECT_FALSE(variant([](GameSession& s) { s.players[4].team = 1; }));
  EXPECT_FALSE(variant([](GameSession& s) { s.players[9].userId = s.players[0].userId; }));
  EXPECT_FALSE(variant([](GameSession& s) { s.players[3].heroId = 0; }));
  EXPECT_FALSE(variant([](GameSession& s) { s.players[3].heroId = 4294967296ull; }));
  EXPECT_FALSE(variant([](GameSession& s) { s.ended = true; }));
  EXPECT_FALSE(variant([](GameSession& s) { s.players.pop_back(); }));
  EXPECT_FALSE(variant([](GameSession& s) { s.players.push_back(P(999, 12, 1)); }));
  EXPECT_FALSE(variant([](GameSession& s) { s.startKey.clear(); }));
}

}  // namespace
}  // namespace tovra
