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

// E2 "onGameStart .*UserId\[(\d+)\]": the user id digits.
std::optional<std::wstring_view> MatchGameStartUser(std::wstring_view line);
// E4 "setPlayerInfo PLAYERID\[(\d+)\]SLOTID\[(\d+)\]TEAMID\[(\d+)\]".
std::optional<std::vector<std::wstring_view>> MatchSetPlayerInfo(std::wstring_view line);
// E5 "addPlayerInfo USERID\[(\d+)\]PLAYERID\[(\d+)\]NAME\[([^\]]*)\]".
std::optional<std::vector<std::wstring_view>> MatchAddPlayerInfo(std::wstring_view line);
// E6 "sendRGPSaveData HostId\[(\d+)\] SlotId\[(\d+)\]".
std::optional<std::vector<std::wstring_view>> MatchSaveDataSlot(std::wstring_view line);
// E7 "sendPlayerHero HeroId\[(\d+)\]HeroName\[([^\]]*)\]".
std::optional<std::vector<std::wstring_view>> MatchPlayerHero(std::wstring_view line);
// E8-E10 in order, the first that matches: {user id, hero id}.
std::optional<std::vector<std::wstring_view>> MatchHeroPick(std::wstring_view line);
// E11 "\[PlayerInfo\] pid:\s*(\d+), name:\s*(.*)".
std::optional<std::vector<std::wstring_view>> MatchPlayerInfoName(std::wstring_view line);
// E13, every non-overlapping match left to right: groups 1-6 of each.
std::vector<std::vector<std::wstring_view>> MatchSlotDiagnostics(std::wstring_view line);

// The individual hero-pick forms, exposed for tests.
std::optional<std::vector<std::wstring_view>> MatchHeroPickTeam(std::wstring_view line);   // E8
std::optional<std::vector<std::wstring_view>> MatchHeroPickHero(std::wstring_view line);   // E9
std::optional<std::vector<std::wstring_view>> MatchHeroPickScore(std::wstring_view line);  // E10

inline constexpr std::wstring_view kGameStartMarker = L"onGameStart [";
inline constexpr std::wstring_view kGameLeaveMarker = L"W3GS_LEAVEGAME";
inline constexpr std::wstring_view kSlotDiagnosticsMarker = L"[LoadingSlotDiag]";

}  // namespace tovra
