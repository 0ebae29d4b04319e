/*
 * Checks the exact JSON text, the exit codes and the argument match of the session command. The
 * format tests compare whole strings, so a change in key order, spacing or escaping breaks them.
 * The command test writes a log into a temporary tree, runs the command on it and reads the output
 * file back.
 */
#include "logmon/session_report.h"

#include <sstream>

#include "testing/temp_tree.h"

namespace tovra {
namespace {

// A player's name comes from a log: its control and direction characters are
// replaced, while the rest is escaped as JSON.
TEST(FormatSessionJson, KeysInOrderAndEscapedStrings) {
  GameSession s;
  s.sessionFolder = L"C:\\logs\\a\\W3L_1";
  s.startKey = L"20240501200000";
  s.statusText = L"当前对局 · 1 位平台玩家 · 已选 1/1";
  // The largest 64-bit value, which would print as -1 if it were ever treated as signed.
  s.localUserId = 18446744073709551615ull;
  s.localSlot = 3;
  // In the name, the newline, tab, \x01 and U+202E turn into four replacement characters (ef bf
  // bd), and U+5F20 survives. The hero name keeps its control characters as escapes, which shows
  // that only the name is cleaned.
  s.players.push_back(SessionPlayer{77, 1211510326, 5, 3, 0, -1, L"a\"b\\c\n\t\x01\u202e\u5f20", L"Keeper\n\t\x01"});
  EXPECT_EQ(FormatSessionJson(s),
            "{\"sessionFolder\": \"C:\\\\logs\\\\a\\\\W3L_1\", \"startKey\": \"20240501200000\", "
            "\"statusText\": \"\xe5\xbd\x93\xe5\x89\x8d\xe5\xaf\xb9\xe5\xb1\x80 \xc2\xb7 1 \xe4\xbd\x8d\xe5\xb9\xb3"
            "\xe5\x8f\xb0\xe7\x8e\xa9\xe5\xae\xb6 \xc2\xb7 \xe5\xb7\xb2\xe9\x80\x89 1/1\", \"ended\": false, "
            "\"localUserId\": 18446744073709551615, \"localSlot\": 3, \"players\": [{\"userId\": 77, "
            "\"heroId\": 1211510326, \"playerId\": 5, \"slot\": 3, \"team\": 0, \"color\": -1, "
            "\"name\": \"a\\\"b\\\\c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xe5\xbc\xa0\", "
            "\"heroName\": \"Keeper\\n\\t\\u0001\"}]}\n");
  EXPECT_EQ(FormatSessionJson(GameSession{}),
            "{\"sessionFolder\": \"\", \"startKey\": \"\", \"statusText\": \"\", \"ended\": false, "
            "\"localUserId\": 0, \"localSlot\": -1, \"players\": []}\n");
}

using SessionCommand = testing_support::TempTree;

TEST_F(SessionCommand, WritesTheParseOrTheRetryStatus) {
  // The player id does not fit 32 bits, so the parse throws after the start was found. The command
  // still returns 0, because a status was written.
  WriteLines("a/W3L_1/corelog.log", {L"[2024-05-01 20:00:00] onGameStart [m]",
                                     L"[2024-05-01 20:00:01] setPlayerInfo PLAYERID[99999999999]SLOTID[1]TEAMID[0]"});
  ASSERT_EQ(RunSessionCommand(W(), W("out.json")), 0);
  std::ifstream in(root_ / "out.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"statusText\": \"\xe6\x97\xa5\xe5\xbf\x97\xe8\xaf\xbb\xe5\x8f\x96\xe5\xbc\x82"),
            std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("\"sessionFolder\": \"\""), std::string::npos) << "a failed parse leaves the default";
  // Opening a file does not create missing directories, so this path cannot be written.
  EXPECT_EQ(RunSessionCommand(W(), W("no/such/dir/out.json")), 3);
}

TEST(IsSessionCommand, SelectedLikeTheSelfTest) {
  EXPECT_TRUE(IsSessionCommand({L"p", L"--session", L"a", L"b"}));
  EXPECT_FALSE(IsSessionCommand({L"p", L"--session", L"a"}));
  EXPECT_FALSE(IsSessionCommand({L"p", L"--Session", L"a", L"b"}));
}

}  // namespace
}  // namespace tovra
