// libFuzzer: the hand-written log matchers against std::wregex on short lines
// over an alphabet of the patterns' own characters (where std::regex's
// character classes agree with ECMAScript's). Any difference aborts.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "logmon/log_grammar.h"

namespace {

using Groups = std::vector<std::wstring>;

std::wstring LineFrom(const uint8_t* data, size_t size) {
  // Fragments of the real phrases make deep matches likely.
  static const wchar_t* const kPieces[] = {L"onGameStart ",
                                           L"UserId[",
                                           L"]",
                                           L"[",
                                           L"setPlayerInfo PLAYERID[",
                                           L"SLOTID[",
                                           L"TEAMID[",
                                           L"addPlayerInfo USERID[",
                                           L"PLAYERID[",
                                           L"NAME[",
                                           L"sendRGPSaveData HostId[",
                                           L" SlotId[",
                                           L"sendPlayerHero HeroId[",
                                           L"HeroName[",
                                           L"user:",
                                           L", GOT Team id:",
                                           L", heroId:",
                                           L", GOT Hero id:",
                                           L", team:",
                                           L"VPN_SCORE_HERO ulPlayerId:",
                                           L" HeroID:",
                                           L"[PlayerInfo] pid:",
                                           L", name:",
                                           L"index=",
                                           L",pid=",
                                           L",status=",
                                           L",AI=",
                                           L",team=",
                                           L",color=",
                                           L"time=",
                                           L"-",
                                           L":",
                                           L" ",
                                           L"\t",
                                           L"\r",
                                           L"x",
                                           L"0",
                                           L"1",
                                           L"2",
                                           L"9",
                                           L"12",
                                           L"2024",
                                           L"\u5f20"};
  std::wstring line;
  for (size_t i = 0; i < size && line.size() < 300; ++i) line += kPieces[data[i] % (sizeof kPieces / sizeof *kPieces)];
  return line;
}

std::optional<Groups> Regex(const std::wregex& re, const std::wstring& line) {
  std::wsmatch m;
  if (!std::regex_search(line, m, re)) return std::nullopt;
  Groups g;
  for (size_t i = 1; i < m.size(); ++i) g.push_back(m[i].str());
  return g;
}

std::optional<Groups> Own(const std::optional<std::vector<std::wstring_view>>& m) {
  if (!m) return std::nullopt;
  return Groups(m->begin(), m->end());
}

void Check(bool same) {
  if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::wregex e2(LR"(onGameStart .*UserId\[(\d+)\])");
  static const std::wregex e4(LR"(setPlayerInfo PLAYERID\[(\d+)\]SLOTID\[(\d+)\]TEAMID\[(\d+)\])");
  static const std::wregex e5(LR"(addPlayerInfo USERID\[(\d+)\]PLAYERID\[(\d+)\]NAME\[([^\]]*)\])");
  static const std::wregex e6(LR"(sendRGPSaveData HostId\[(\d+)\] SlotId\[(\d+)\])");
  static const std::wregex e7(LR"(sendPlayerHero HeroId\[(\d+)\]HeroName\[([^\]]*)\])");
  static const std::wregex e8(LR"(user:\s*(\d+), GOT Team id:\s*\d+, heroId:\s*(\d+))");
  static const std::wregex e9(LR"(user:\s*(\d+), GOT Hero id:\s*(\d+), team:\s*\d+)");
  static const std::wregex e10(LR"(VPN_SCORE_HERO ulPlayerId:\s*(\d+) HeroID:\s*(\d+))");
  static const std::wregex e11(LR"(\[PlayerInfo\] pid:\s*(\d+), name:\s*(.*))");
  static const std::wregex e13(LR"(index=(\d+),pid=(\d+),status=(\d+),AI=(\d+),team=(\d+),color=(\d+))");
  static const std::wregex t1(LR"(\[(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}))");
  static const std::wregex t2(LR"(time=\s*(\d{2}):(\d{2}):(\d{2}))");
  static const std::wregex t3(LR"(^(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}))");

  const std::wstring line = LineFrom(data, size);
  const auto user = tovra::MatchGameStartUser(line);
  const auto e2r = Regex(e2, line);
  Check(user.has_value() == e2r.has_value() && (!user || std::wstring(*user) == (*e2r)[0]));
  Check(Own(tovra::MatchSetPlayerInfo(line)) == Regex(e4, line));
  Check(Own(tovra::MatchAddPlayerInfo(line)) == Regex(e5, line));
  Check(Own(tovra::MatchSaveDataSlot(line)) == Regex(e6, line));
  Check(Own(tovra::MatchPlayerHero(line)) == Regex(e7, line));
  Check(Own(tovra::MatchHeroPickTeam(line)) == Regex(e8, line));
  Check(Own(tovra::MatchHeroPickHero(line)) == Regex(e9, line));
  Check(Own(tovra::MatchHeroPickScore(line)) == Regex(e10, line));
  Check(Own(tovra::MatchPlayerInfoName(line)) == Regex(e11, line));

  std::vector<Groups> diag;
  for (auto it = std::wsregex_iterator(line.begin(), line.end(), e13); it != std::wsregex_iterator(); ++it) {
    Groups g;
    for (size_t i = 1; i < it->size(); ++i) g.push_back((*it)[i].str());
    diag.push_back(g);
  }
  std::vector<Groups> ours;
  for (const auto& m : tovra::MatchSlotDiagnostics(line)) ours.emplace_back(m.begin(), m.end());
  Check(ours == diag);

  std::wstring key;
  if (auto m = Regex(t1, line)) {
    for (const auto& g : *m) key += g;
  } else if (auto m2 = Regex(t2, line)) {
    key = L"20240501";
    for (const auto& g : *m2) key += g;
  } else if (auto m3 = Regex(t3, line)) {
    key = L"2024";
    for (const auto& g : *m3) key += g;
  }
  Check(tovra::TimestampKey(line, L"20240501") == key);
  return 0;
}
