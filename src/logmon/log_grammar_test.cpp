/*
 * Checks the hand-written matchers in two ways. On short lines each result must equal what
 * std::wregex captures for the reference pattern, misses included. Where the regex classes depend
 * on the platform, or the line is too long for a recursive engine, the expected values are written
 * out instead. Tables of cases fix the order in which timestamp and file date forms are tried.
 */
#include "logmon/log_grammar.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "logmon/log_grammar_reference_test_support.h"

namespace tovra {
namespace {

using testing_support::Groups;
using testing_support::Own;
using testing_support::ReferencePatterns;

// Compiles the pattern on each call, which is affordable only because the lines and tables are
// small.
std::optional<Groups> Regex(const wchar_t* pattern, const std::wstring& line) {
  return testing_support::RegexGroups(std::wregex(pattern, std::regex::ECMAScript), line);
}

// Short lines where std::wregex is a trustworthy reference: ASCII white space
// only, every near miss we could think of.
const std::vector<std::wstring>& Lines() {
  // Each form has hits beside near misses: an empty or non-digit id, a missing or doubled space,
  // an unclosed bracket, a CR before or inside the captured part, and a failed first attempt
  // followed by a good one. Failures report the index in this list, so an added line is best put
  // at the end of its group with that in mind.
  static const std::vector<std::wstring> lines = {
      L"[2024-05-01 12:00:00] onGameStart [map] UserId[123456]",
      L"onGameStart x UserId[1] y UserId[22] z",
      L"onGameStart UserId[1] onGameStart UserId[2]",
      L"onGameStart UserId[] UserId[9]",
      L"onGameStart UserId[12x]",
      L"onGameStart \r UserId[5]",
      L"onGameStart a\rUserId[5] onGameStart b UserId[6]",
      L"UserId[5] onGameStart ",
      L"onGameStart [m] UserId[007]",
      L"setPlayerInfo PLAYERID[3]SLOTID[4]TEAMID[0]",
      L"setPlayerInfo PLAYERID[3] SLOTID[4] TEAMID[0]",
      L"setPlayerInfo PLAYERID[x]SLOTID[4]TEAMID[0] setPlayerInfo PLAYERID[1]SLOTID[2]TEAMID[1]",
      L"setPlayerInfo PLAYERID[3]SLOTID[4]TEAMID[]",
      L"addPlayerInfo USERID[77]PLAYERID[5]NAME[A]",
      L"addPlayerInfo USERID[77]PLAYERID[5]NAME[]",
      L"addPlayerInfo USERID[77]PLAYERID[5]NAME[a b [c]",
      L"addPlayerInfo USERID[77]PLAYERID[5]NAME[open",
      L"addPlayerInfo USERID[0]PLAYERID[2]NAME[x]",
      L"sendRGPSaveData HostId[88] SlotId[3]",
      L"sendRGPSaveData HostId[88]SlotId[3]",
      L"sendPlayerHero HeroId[1211510326]HeroName[Keeper]",
      L"sendPlayerHero HeroId[1]HeroName[unknown]",
      L"sendPlayerHero HeroId[1]HeroName[]",
      L"user: 77, GOT Team id: 1, heroId: 1211510326",
      L"user:77, GOT Team id:1, heroId:5 tail",
      L"user:\t 77, GOT Team id: 1, heroId:  9",
      L"user: x, GOT Team id: 1, heroId: 9 user: 8, GOT Team id: 1, heroId: 10",
      L"user: 77, GOT Hero id: 1211510326, team: 1",
      L"user: 77, GOT Hero id: 12, team: ",
      L"VPN_SCORE_HERO ulPlayerId: 77 HeroID: 42",
      L"VPN_SCORE_HERO ulPlayerId:77 HeroID:42",
      L"VPN_SCORE_HERO ulPlayerId: 77  HeroID: 42",
      L"[PlayerInfo] pid: 3, name: Alice",
      L"[PlayerInfo] pid:3, name:",
      L"[PlayerInfo] pid: 3, name:   ",
      L"[PlayerInfo] pid: 3, name: a\rb",
      L"[PlayerInfo] pid: 3, name: \r b",
      L"[PlayerInfo] pid: 3, name: ???",
      L"[PlayerInfo] pid: , name: x [PlayerInfo] pid: 4, name: y",
      L"nothing to see",
      L"",
  };
  return lines;
}

TEST(LogGrammar, AgreesWithStdRegexOnShortLines) {
  // Every pattern runs on every line, so a line meant for one form also checks that the others
  // reject it, or match it just as the regex does.
  for (const testing_support::ReferencePattern& p : ReferencePatterns()) {
    for (const std::wstring& line : Lines()) {
      // The subtraction yields the line's index because the vector stores its elements
      // contiguously.
      EXPECT_EQ(p.ours(line), Regex(p.regex, line)) << p.name << " on line #" << (&line - Lines().data());
    }
  }
}

TEST(LogGrammar, SlotDiagnosticsFindsEveryNonOverlappingMatch) {
  const std::wregex re(testing_support::kSlotDiagnosticsPattern);
  // The first line joins two literals with nothing between them, so "color=2" runs straight into
  // "index=2" and the digit run must end there. The second breaks off at an empty colour before a
  // complete entry. The third repeats the lead, so the real match begins inside the failed
  // attempt.
  const std::vector<std::wstring> lines = {
      L"[LoadingSlotDiag] index=0,pid=1,status=2,AI=0,team=0,color=1 index=1,pid=2,status=2,AI=1,team=0,color=2"
      L"index=2,pid=3,status=2,AI=0,team=1,color=7",
      L"index=0,pid=1,status=2,AI=0,team=0,color= index=5,pid=6,status=7,AI=8,team=9,color=10",
      L"index=index=1,pid=1,status=1,AI=1,team=1,color=1",
  };
  for (const std::wstring& line : lines) {
    std::vector<Groups> expected;
    // The iterator continues behind each match, which is the non-overlapping order the matcher has
    // to reproduce.
    for (auto it = std::wsregex_iterator(line.begin(), line.end(), re); it != std::wsregex_iterator(); ++it) {
      Groups g;
      for (size_t i = 1; i < it->size(); ++i) g.push_back((*it)[i].str());
      expected.push_back(g);
    }
    std::vector<Groups> ours;
    for (const auto& m : MatchSlotDiagnostics(line)) ours.emplace_back(m.begin(), m.end());
    EXPECT_EQ(ours, expected);
  }
  // A fixed count guards against both sides agreeing on too few matches.
  EXPECT_EQ(MatchSlotDiagnostics(lines[0]).size(), 3u);
}

TEST(LogGrammar, WhiteSpaceAndDigitsAreTheEcmaScriptClasses) {
  // std::regex classes follow the C library's locale tables, which differ
  // between glibc and the Windows runtime; ours are ECMAScript's.
  EXPECT_TRUE(MatchHeroPickScore(L"VPN_SCORE_HERO ulPlayerId:\u3000 77 HeroID:\u00a042"));
  // The byte order mark U+FEFF is white space in ECMAScript, while U+0085 on the next line is not,
  // although other white space definitions include it.
  EXPECT_TRUE(MatchHeroPickScore(L"VPN_SCORE_HERO ulPlayerId:\ufeff77 HeroID:42"));
  EXPECT_FALSE(MatchHeroPickScore(L"VPN_SCORE_HERO ulPlayerId:\u008577 HeroID:42"));
  EXPECT_FALSE(MatchSetPlayerInfo(L"setPlayerInfo PLAYERID[\uff13]SLOTID[4]TEAMID[0]")) << "fullwidth digit";
  // The ideographic space before the name is skipped, and U+2028 ends the name, so "tail" is left
  // out.
  EXPECT_EQ(Own(MatchPlayerInfoName(L"[PlayerInfo] pid: 3, name:\u3000\u5f20\u4e09\u2028tail")),
            (Groups{L"3", L"\u5f20\u4e09"}));
}

TEST(TimestampKey, ThreeFormatsInOrder) {
  struct Case {
    const wchar_t* line;
    const wchar_t* date;
    const wchar_t* key;
  };
  // The rows go from a plain full timestamp to mixtures. A one-digit hour is no match, so
  // "time=7:05:09 time=08:05:09" takes the second field. A bracket without seconds fails too, and
  // the short time behind it doesn't count because it isn't at the start of the line. The date
  // "202" shows that a short date is passed through: 202 plus 1231235959.
  const Case cases[] = {
      {L"x [2024-05-01 12:00:03] y", L"20230101", L"20240501120003"},
      {L"time=12:00:03 [2024-05-01 12:00:04]", L"20230101", L"20240501120004"},
      {L"a time= 12:00:03", L"20240501", L"20240501120003"},
      {L"a time=\t12:00:03", L"", L"120003"},
      {L"time= 7:05:09", L"20240501", L""},
      {L"time=7:05:09 time=08:05:09", L"20240501", L"20240501080509"},
      {L"12-31 23:59:59 text", L"20240501", L"20241231235959"},
      {L"12-31 23:59:59", L"202", L"2021231235959"},
      {L" 05-01 12:00:00", L"20240501", L""},
      {L"[2024-05-01 12:00] 05-01 12:00:00", L"20240501", L""},
      {L"[2024-05-01 12:00] [2024-05-02 12:00:01]", L"20240501", L"20240502120001"},
      {L"no time", L"20240501", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(TimestampKey(c.line, c.date), c.key) << c.line;
}

TEST(FileDate, CorelogThenIsoThenDefault) {
  struct Case {
    const wchar_t* name;
    const wchar_t* key;
  };
  // The second row has four year digits after "corelog", and the third a day of only one digit.
  // Both miss the corelog form and fall through to the ISO date; the last has no date and gets the
  // default.
  const Case cases[] = {
      {L"corelog24-05-01.log", L"20240501"},
      {L"x_corelog2024-05-01.log", L"20240501"},
      {L"corelog24-05-0.log 2023-01-02", L"20230102"},
      {L"DxWorker.dll_2024-05-01.log", L"20240501"},
      {L"Main_.log", L"19990101"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileDate(c.name, L"19990101"), c.key) << c.name;
}

// Every pattern's literal in one very long line: the matchers must stay
// linear and flat where std::regex would recurse per character.
std::wstring MonsterLine(size_t length) {
  // The head holds one complete instance of each phrase and ends in an open name, so the filler
  // that follows becomes part of that name.
  std::wstring line =
      L"[2024-05-01 12:00:00] onGameStart [x] UserId[1] setPlayerInfo PLAYERID[1]SLOTID[1]TEAMID[0] "
      L"addPlayerInfo USERID[2]PLAYERID[1]NAME[n] sendRGPSaveData HostId[2] SlotId[1] "
      L"sendPlayerHero HeroId[5]HeroName[h] user: 2, GOT Team id: 1, heroId: 5 "
      L"VPN_SCORE_HERO ulPlayerId: 2 HeroID: 5 [LoadingSlotDiag] index=0,pid=1,status=1,AI=0,team=0,color=1 "
      L"W3GS_LEAVEGAME time=12:00:00 [PlayerInfo] pid: 1, name: ";
  // Full of leads that start an attempt and then fail, which makes the matchers restart many
  // times. It has no line terminator, so the whole text stays one line.
  const std::wstring filler =
      L"onGameStart UserId[ user: [PlayerInfo] pid: index= time= [ addPlayerInfo USERID[1]PLAYERID[2]NAME[";
  while (line.size() < length) line += filler;
  return line;
}

TEST(LogGrammar, LongLinesOnASmallStack) {
  for (size_t length : {size_t{300000}, size_t{2000000}}) {
    const std::wstring line = MonsterLine(length);
    size_t nameLength = 0, diagnostics = 0;
    std::wstring key;
    // std::thread's default stack here is 8 MB; the real worker gets 1 MB
    // under MinGW, which the Windows test covers.
    std::thread worker([&] {
      key = TimestampKey(line, L"20240501");
      // value() throws when there is no match, and out of a thread that ends the process instead
      // of failing one check.
      nameLength = MatchPlayerInfoName(line).value().at(1).size();
      diagnostics = MatchSlotDiagnostics(line).size();
      // The costly case: the search starts from the right and has to pass every "UserId[" in the
      // filler, none with digits, before it reaches UserId[1] in the head.
      EXPECT_TRUE(MatchGameStartUser(line));
      EXPECT_TRUE(MatchAddPlayerInfo(line));
      EXPECT_TRUE(MatchHeroPick(line));
    });
    // The worker writes to these locals by reference, so they may be read only after the join.
    worker.join();
    EXPECT_EQ(key, L"20240501120000");
    // The name covers everything behind the head, which is well under 1000 characters long.
    EXPECT_GT(nameLength, length - 1000);
    EXPECT_EQ(diagnostics, 1u);
  }
}

}  // namespace
}  // namespace tovra
