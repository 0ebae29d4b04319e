// libFuzzer: the hand-written log matchers against std::wregex on short lines
// over an alphabet of the patterns' own characters (where std::regex's
// character classes agree with ECMAScript's). Any difference aborts.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "logmon/log_grammar.h"
#include "logmon/log_grammar_reference_test_support.h"

namespace {

using tovra::testing_support::Groups;
using tovra::testing_support::RegexGroups;

// Each byte picks one of the 43 pieces by its remainder, so bytes 0 and 43 both give "onGameStart
// ". Adding, removing or reordering pieces changes what every saved input means.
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
  // The length is tested before the append, so a line can pass 300 by one piece: 299 characters
  // plus the longest piece, 26, makes 325. The limit also bounds the backtracking of std::wregex,
  // which grows with the line.
  for (size_t i = 0; i < size && line.size() < 300; ++i) line += kPieces[data[i] % (sizeof kPieces / sizeof *kPieces)];
  return line;
}

// Calls abort instead of assert so that the check survives NDEBUG builds; libFuzzer treats the
// abort as a crash and keeps the input.
void Check(bool same) {
  if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Compiled once, on the first call, because building a wregex for every input would dominate the
  // run. The order follows ReferencePatterns(), since the loop below pairs both lists by index.
  static const std::vector<std::wregex> references = [] {
    std::vector<std::wregex> compiled;
    for (const auto& p : tovra::testing_support::ReferencePatterns()) compiled.emplace_back(p.regex);
    return compiled;
  }();
  static const std::wregex e13(tovra::testing_support::kSlotDiagnosticsPattern);
  static const std::wregex t1(LR"(\[(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}))");
  static const std::wregex t2(LR"(time=\s*(\d{2}):(\d{2}):(\d{2}))");
  static const std::wregex t3(LR"(^(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}))");

  const std::wstring line = LineFrom(data, size);
  const auto& patterns = tovra::testing_support::ReferencePatterns();
  // A line that one side matches and the other rejects fails too, not just differing groups.
  for (size_t i = 0; i < patterns.size(); ++i) Check(patterns[i].ours(line) == RegexGroups(references[i], line));

  std::vector<Groups> diag;
  // The iterator walks successive non-overlapping matches and keeps pointers into line and e13, so
  // both must outlive the loop.
  for (auto it = std::wsregex_iterator(line.begin(), line.end(), e13); it != std::wsregex_iterator(); ++it) {
    Groups g;
    // Starts at 1 because group 0 is the whole match. A group that took no part yields an empty
    // string, the same as one that captured nothing.
    for (size_t i = 1; i < it->size(); ++i) g.push_back((*it)[i].str());
    diag.push_back(g);
  }
  std::vector<Groups> ours;
  for (const auto& m : tovra::MatchSlotDiagnostics(line)) ours.emplace_back(m.begin(), m.end());
  // Vector equality also covers the number of matches and their order.
  Check(ours == diag);

  std::wstring key;
  // The order sets the precedence when a line holds several stamps: the bracketed full date, then
  // "time=", then a leading month and day. With none of them the key stays empty, and TimestampKey
  // must agree.
  if (auto m = RegexGroups(t1, line)) {
    for (const auto& g : *m) key += g;
  } else if (auto m2 = RegexGroups(t2, line)) {
    // This form has no date, so the one passed to TimestampKey below is put in front:
    // "time=12:12:12" gives 20240501121212. The two literals must change together.
    key = L"20240501";
    for (const auto& g : *m2) key += g;
  } else if (auto m3 = RegexGroups(t3, line)) {
    // Only the year is missing here, and it comes from the same date: "12-12 12:12:12" gives
    // 20241212121212.
    key = L"2024";
    for (const auto& g : *m3) key += g;
  }
  Check(tovra::TimestampKey(line, L"20240501") == key);
  return 0;
}
