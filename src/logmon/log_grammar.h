#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

// The platform's log grammar. Each matcher gives what a leftmost ECMAScript
// search of its pattern gives (greedy groups, \d = [0-9], \s = ECMAScript
// white space and line terminators, '.' = anything but a line terminator),
// but runs in linear time and constant stack: libstdc++'s std::regex recurses
// once per character and overflows the stack on long log lines.

struct FileDateMatch {
  std::wstring digits;
};

// "corelog(\d{2})-(\d{2})-(\d{2})" then "(\d{4})-(\d{2})-(\d{2})" on a file name.
std::wstring FileDate(const std::wstring& fileName, const std::wstring& defaultDigits);

// The timestamp key of one line, or empty when it carries no known time.
std::wstring TimestampKey(std::wstring_view line, const std::wstring& dateDigits);

// The game start line "onGameStart .*UserId\[(\d+)\]": the user id digits.
std::optional<std::wstring_view> MatchGameStartUser(std::wstring_view line);
// A seat's slot and team "setPlayerInfo PLAYERID\[(\d+)\]SLOTID\[(\d+)\]TEAMID\[(\d+)\]".
std::optional<std::vector<std::wstring_view>> MatchSetPlayerInfo(std::wstring_view line);
// A player's user id and name "addPlayerInfo USERID\[(\d+)\]PLAYERID\[(\d+)\]NAME\[([^\]]*)\]".
std::optional<std::vector<std::wstring_view>> MatchAddPlayerInfo(std::wstring_view line);
// The local player's slot "sendRGPSaveData HostId\[(\d+)\] SlotId\[(\d+)\]".
std::optional<std::vector<std::wstring_view>> MatchSaveDataSlot(std::wstring_view line);
// The local pick "sendPlayerHero HeroId\[(\d+)\]HeroName\[([^\]]*)\]".
std::optional<std::vector<std::wstring_view>> MatchPlayerHero(std::wstring_view line);
// Anyone's pick, in the team, hero and score forms below, the first that
// matches: {user id, hero id}.
std::optional<std::vector<std::wstring_view>> MatchHeroPick(std::wstring_view line);
// A player's name by player id "\[PlayerInfo\] pid:\s*(\d+), name:\s*(.*)".
std::optional<std::vector<std::wstring_view>> MatchPlayerInfoName(std::wstring_view line);
// The loading screen's slot table "index=(\d+),pid=(\d+),status=(\d+),AI=(\d+),team=(\d+),color=(\d+)",
// every non-overlapping match left to right: groups 1-6 of each.
std::vector<std::vector<std::wstring_view>> MatchSlotDiagnostics(std::wstring_view line);

// The individual hero-pick forms, exposed for tests.
// "user:\s*(\d+), GOT Team id:\s*\d+, heroId:\s*(\d+)"
std::optional<std::vector<std::wstring_view>> MatchHeroPickTeam(std::wstring_view line);
// "user:\s*(\d+), GOT Hero id:\s*(\d+), team:\s*\d+"
std::optional<std::vector<std::wstring_view>> MatchHeroPickHero(std::wstring_view line);
// "VPN_SCORE_HERO ulPlayerId:\s*(\d+) HeroID:\s*(\d+)"
std::optional<std::vector<std::wstring_view>> MatchHeroPickScore(std::wstring_view line);

inline constexpr std::wstring_view kGameStartMarker = L"onGameStart [";
inline constexpr std::wstring_view kGameLeaveMarker = L"W3GS_LEAVEGAME";
inline constexpr std::wstring_view kSlotDiagnosticsMarker = L"[LoadingSlotDiag]";

}  // namespace tovra
