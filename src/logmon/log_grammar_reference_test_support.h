#pragma once
// Test support: the log matchers' patterns as std::wregex reads them, the
// reference that the unit tests and the line fuzzer compare the hand-written
// matchers with.
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "logmon/log_grammar.h"

namespace tovra::testing_support {

using Groups = std::vector<std::wstring>;

// The capture groups of the first match, or nothing.
inline std::optional<Groups> RegexGroups(const std::wregex& re, const std::wstring& line) {
  std::wsmatch m;
  if (!std::regex_search(line, m, re)) return std::nullopt;
  Groups g;
  for (size_t i = 1; i < m.size(); ++i) g.push_back(m[i].str());
  return g;
}

inline std::optional<Groups> Own(const std::optional<std::vector<std::wstring_view>>& m) {
  if (!m) return std::nullopt;
  return Groups(m->begin(), m->end());
}

struct ReferencePattern {
  const char* name;
  const wchar_t* regex;
  std::function<std::optional<Groups>(const std::wstring&)> ours;
};

// Every single-match form, named by what its line tells.
inline const std::vector<ReferencePattern>& ReferencePatterns() {
  static const std::vector<ReferencePattern> patterns = {
      {"game start user", LR"(onGameStart .*UserId\[(\d+)\])",
       [](const std::wstring& l) -> std::optional<Groups> {
         auto m = MatchGameStartUser(l);
         if (!m) return std::nullopt;
         return Groups{std::wstring(*m)};
       }},
      {"seat slot and team", LR"(setPlayerInfo PLAYERID\[(\d+)\]SLOTID\[(\d+)\]TEAMID\[(\d+)\])",
       [](const std::wstring& l) { return Own(MatchSetPlayerInfo(l)); }},
      {"player user and name", LR"(addPlayerInfo USERID\[(\d+)\]PLAYERID\[(\d+)\]NAME\[([^\]]*)\])",
       [](const std::wstring& l) { return Own(MatchAddPlayerInfo(l)); }},
      {"local slot", LR"(sendRGPSaveData HostId\[(\d+)\] SlotId\[(\d+)\])",
       [](const std::wstring& l) { return Own(MatchSaveDataSlot(l)); }},
      {"local pick", LR"(sendPlayerHero HeroId\[(\d+)\]HeroName\[([^\]]*)\])",
       [](const std::wstring& l) { return Own(MatchPlayerHero(l)); }},
      {"pick, team form", LR"(user:\s*(\d+), GOT Team id:\s*\d+, heroId:\s*(\d+))",
       [](const std::wstring& l) { return Own(MatchHeroPickTeam(l)); }},
      {"pick, hero form", LR"(user:\s*(\d+), GOT Hero id:\s*(\d+), team:\s*\d+)",
       [](const std::wstring& l) { return Own(MatchHeroPickHero(l)); }},
      {"pick, score form", LR"(VPN_SCORE_HERO ulPlayerId:\s*(\d+) HeroID:\s*(\d+))",
       [](const std::wstring& l) { return Own(MatchHeroPickScore(l)); }},
      {"player name by id", LR"(\[PlayerInfo\] pid:\s*(\d+), name:\s*(.*))",
       [](const std::wstring& l) { return Own(MatchPlayerInfoName(l)); }},
  };
  return patterns;
}

// The loading screen's slot table, matched again and again along a line.
inline constexpr const wchar_t* kSlotDiagnosticsPattern =
    LR"(index=(\d+),pid=(\d+),status=(\d+),AI=(\d+),team=(\d+),color=(\d+))";

}  // namespace tovra::testing_support
