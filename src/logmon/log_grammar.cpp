/*
 * Finds known phrases in a log line and returns the digits and names inside them. Most matchers
 * hand a fixed lead phrase to FirstMatch, which puts a Cursor behind each occurrence and lets a
 * small lambda step through the rest until one attempt succeeds. Captures are views into the
 * caller's line, so they must not outlive it, while dates and timestamp keys are returned as owned
 * strings. The game start and slot table matchers run their own loops because they need the last
 * match in a segment and repeated matches.
 */
#include "logmon/log_grammar.h"

#include "common/unicode_space.h"

namespace tovra {
namespace {

using View = std::wstring_view;
using Groups = std::vector<View>;

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

bool IsSpace(wchar_t c) {
  return IsUnicodeSpace(c);
}

// Besides CR and LF these are the line and paragraph separators, the four characters that '.'
// refuses in ECMAScript.
bool IsLineTerminator(wchar_t c) {
  return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029;
}

// A forward-only reader over one candidate match; every step either advances
// or fails, so a whole attempt is linear in what it consumes.
class Cursor {
 public:
  // pos must not exceed the text's length, since substr throws beyond it. The steps keep this true
  // by moving only over characters they have checked.
  Cursor(View text, size_t pos) : text_(text), pos_(pos) {}
  size_t pos() const { return pos_; }
  bool Literal(View lit) {
    if (text_.substr(pos_, lit.size()) != lit) return false;
    pos_ += lit.size();
    return true;
  }
  // \d{n}
  bool Digits(size_t n, Groups* groups) {
    // Checks the length first so that the loop can index without further tests. On failure the
    // position stays where it was and nothing is captured.
    if (pos_ + n > text_.size()) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!IsDigit(text_[pos_ + i])) return false;
    }
    if (groups) groups->push_back(text_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  // \d+ (greedy; what follows never starts with a digit, so no backtracking)
  bool DigitRun(Groups* groups) {
    const size_t start = pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    // At least one digit is required, but there is no upper limit: the run is kept as text, so a
    // very long id can't overflow here.
    if (pos_ == start) return false;
    if (groups) groups->push_back(text_.substr(start, pos_ - start));
    return true;
  }
  // \s* before a digit or a literal that is not white space
  void Spaces() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  // ([^\]]*)\] : everything up to the first ']'
  bool UntilBracket(Groups* groups) {
    const size_t close = text_.find(L']', pos_);
    // An unclosed bracket fails the attempt, while an immediate ']' succeeds with an empty
    // capture.
    if (close == View::npos) return false;
    groups->push_back(text_.substr(pos_, close - pos_));
    pos_ = close + 1;
    return true;
  }

 private:
  View text_;
  size_t pos_;
};

// Tries attempt(cursor at an occurrence of lead) at each occurrence in turn.
template <typename Attempt>
std::optional<Groups> FirstMatch(View text, View lead, Attempt attempt) {
  for (size_t at = text.find(lead); at != View::npos; at = text.find(lead, at + 1)) {
    // Fresh groups for each attempt, so captures from a failed one never leak into the result. The
    // next search starts one character further on, not where the attempt stopped, so a lead inside
    // the failed stretch is still found.
    Groups groups;
    Cursor c(text, at + lead.size());
    if (attempt(c, groups)) return groups;
  }
  return std::nullopt;
}

}  // namespace

std::wstring FileDate(const std::wstring& fileName, const std::wstring& defaultDigits) {
  const View name(fileName);
  // "corelog24-05-01" gives 20240501. "corelog2024-05-01" fails here, because "20" is followed by
  // "2" and not by a dash, and is picked up by the four-digit scan below.
  auto core = FirstMatch(name, L"corelog", [](Cursor& c, Groups& g) {
    return c.Digits(2, &g) && c.Literal(L"-") && c.Digits(2, &g) && c.Literal(L"-") && c.Digits(2, &g);
  });
  if (core) return L"20" + std::wstring((*core)[0]) + std::wstring((*core)[1]) + std::wstring((*core)[2]);
  // Ten is the length of YYYY-MM-DD. Adding on the left avoids the unsigned wrap that name.size()
  // - 10 would cause for shorter names.
  for (size_t at = 0; at + 10 <= name.size(); ++at) {
    Groups g;
    Cursor c(name, at);
    if (c.Digits(4, &g) && c.Literal(L"-") && c.Digits(2, &g) && c.Literal(L"-") && c.Digits(2, &g)) {
      return std::wstring(g[0]) + std::wstring(g[1]) + std::wstring(g[2]);
    }
  }
  return defaultDigits;
}

std::wstring TimestampKey(View line, const std::wstring& dateDigits) {
  // [YYYY-MM-DD hh:mm:ss anywhere in the line.
  auto full = FirstMatch(line, L"[", [](Cursor& c, Groups& g) {
    return c.Digits(4, &g) && c.Literal(L"-") && c.Digits(2, &g) && c.Literal(L"-") && c.Digits(2, &g) &&
           c.Literal(L" ") && c.Digits(2, &g) && c.Literal(L":") && c.Digits(2, &g) && c.Literal(L":") &&
           c.Digits(2, &g);
  });
  // A full bracketed timestamp wins wherever it stands, even after a "time=" field, because it
  // brings its own date.
  std::wstring key;
  if (full) {
    for (View part : *full) key.append(part);
    return key;
  }
  auto timeField = FirstMatch(line, L"time=", [](Cursor& c, Groups& g) {
    c.Spaces();
    return c.Digits(2, &g) && c.Literal(L":") && c.Digits(2, &g) && c.Literal(L":") && c.Digits(2, &g);
  });
  if (timeField) {
    // The date is used as given: with an empty one the key is just the six time digits.
    key = dateDigits;
    for (View part : *timeField) key.append(part);
    return key;
  }
  Groups g;
  // Unlike the two forms above, this one is tried only at the very start of the line, so a leading
  // space rules it out.
  Cursor c(line, 0);
  if (c.Digits(2, &g) && c.Literal(L"-") && c.Digits(2, &g) && c.Literal(L" ") && c.Digits(2, &g) && c.Literal(L":") &&
      c.Digits(2, &g) && c.Literal(L":") && c.Digits(2, &g)) {
    // Only the year is borrowed, as the line has its own month and day: 20240501 with "12-31
    // 23:59:59" gives 20241231235959. Fewer than four digits are used as they are.
    key = dateDigits.substr(0, 4);
    for (View part : g) key.append(part);
  }
  return key;
}

std::optional<View> MatchGameStartUser(View line) {
  constexpr View kLead = L"onGameStart ";
  constexpr View kUser = L"UserId[";
  size_t at = line.find(kLead);
  while (at != View::npos) {
    // '.*' cannot cross a line terminator, and being greedy it settles on the
    // last "UserId[digits]" before one.
    const size_t from = at + kLead.size();
    size_t end = from;
    while (end < line.size() && !IsLineTerminator(line[end])) ++end;
    // The segment starts at the line's beginning, not at the lead, so positions found in it are
    // valid for the line too.
    const View segment = line.substr(0, end);
    size_t u = segment.rfind(kUser);
    // Walks from right to left until a candidate holds digits and a bracket. In "onGameStart x
    // UserId[1] y UserId[22]" the answer is 22; with "UserId[]" last, it would step back to 1.
    while (u != View::npos && u >= from) {
      Groups g;
      Cursor c(segment, u + kUser.size());
      if (c.DigitRun(&g) && c.Literal(L"]")) return g[0];
      if (u == 0) break;
      u = segment.rfind(kUser, u - 1);
    }
    // Later starts inside the same segment see a subset of it: skip them.
    at = line.find(kLead, end);
  }
  return std::nullopt;
}

std::optional<Groups> MatchSetPlayerInfo(View line) {
  return FirstMatch(line, L"setPlayerInfo PLAYERID[", [](Cursor& c, Groups& g) {
    return c.DigitRun(&g) && c.Literal(L"]SLOTID[") && c.DigitRun(&g) && c.Literal(L"]TEAMID[") && c.DigitRun(&g) &&
           c.Literal(L"]");
  });
}

std::optional<Groups> MatchAddPlayerInfo(View line) {
  return FirstMatch(line, L"addPlayerInfo USERID[", [](Cursor& c, Groups& g) {
    return c.DigitRun(&g) && c.Literal(L"]PLAYERID[") && c.DigitRun(&g) && c.Literal(L"]NAME[") && c.UntilBracket(&g);
  });
}

std::optional<Groups> MatchSaveDataSlot(View line) {
  return FirstMatch(line, L"sendRGPSaveData HostId[", [](Cursor& c, Groups& g) {
    return c.DigitRun(&g) && c.Literal(L"] SlotId[") && c.DigitRun(&g) && c.Literal(L"]");
  });
}

std::optional<Groups> MatchPlayerHero(View line) {
  return FirstMatch(line, L"sendPlayerHero HeroId[", [](Cursor& c, Groups& g) {
    return c.DigitRun(&g) && c.Literal(L"]HeroName[") && c.UntilBracket(&g);
  });
}

std::optional<Groups> MatchHeroPickTeam(View line) {
  return FirstMatch(line, L"user:", [](Cursor& c, Groups& g) {
    c.Spaces();
    if (!c.DigitRun(&g) || !c.Literal(L", GOT Team id:")) return false;
    c.Spaces();
    // The team number must be there but isn't captured, so the groups stay {user id, hero id} as
    // in the other two pick forms.
    if (!c.DigitRun(nullptr) || !c.Literal(L", heroId:")) return false;
    c.Spaces();
    return c.DigitRun(&g);
  });
}

std::optional<Groups> MatchHeroPickHero(View line) {
  return FirstMatch(line, L"user:", [](Cursor& c, Groups& g) {
    c.Spaces();
    if (!c.DigitRun(&g) || !c.Literal(L", GOT Hero id:")) return false;
    c.Spaces();
    if (!c.DigitRun(&g) || !c.Literal(L", team:")) return false;
    c.Spaces();
    return c.DigitRun(nullptr);
  });
}

std::optional<Groups> MatchHeroPickScore(View line) {
  return FirstMatch(line, L"VPN_SCORE_HERO ulPlayerId:", [](Cursor& c, Groups& g) {
    c.Spaces();
    if (!c.DigitRun(&g) || !c.Literal(L" HeroID:")) return false;
    c.Spaces();
    return c.DigitRun(&g);
  });
}

// Precedence goes by form, not by position: a team form late in the line beats a hero form that
// stands earlier.
std::optional<Groups> MatchHeroPick(View line) {
  if (auto m = MatchHeroPickTeam(line)) return m;
  if (auto m = MatchHeroPickHero(line)) return m;
  return MatchHeroPickScore(line);
}

std::optional<Groups> MatchPlayerInfoName(View line) {
  // The lambda needs the line itself to look for the end of the name; cursor positions index the
  // same text.
  return FirstMatch(line, L"[PlayerInfo] pid:", [&line](Cursor& c, Groups& g) {
    c.Spaces();
    if (!c.DigitRun(&g) || !c.Literal(L", name:")) return false;
    // White space includes line terminators, so this can step over a CR: "name: \r b" yields "b".
    // Only after it does a terminator end the name.
    c.Spaces();
    size_t end = c.pos();
    while (end < line.size() && !IsLineTerminator(line[end])) ++end;
    // The name runs to the line's end with trailing spaces kept, and may be empty.
    g.push_back(line.substr(c.pos(), end - c.pos()));
    return true;
  });
}

std::vector<Groups> MatchSlotDiagnostics(View line) {
  std::vector<Groups> matches;
  constexpr View kLead = L"index=";
  size_t at = line.find(kLead);
  while (at != View::npos) {
    Groups g;
    Cursor c(line, at + kLead.size());
    if (c.DigitRun(&g) && c.Literal(L",pid=") && c.DigitRun(&g) && c.Literal(L",status=") && c.DigitRun(&g) &&
        c.Literal(L",AI=") && c.DigitRun(&g) && c.Literal(L",team=") && c.DigitRun(&g) && c.Literal(L",color=") &&
        c.DigitRun(&g)) {
      matches.push_back(std::move(g));
      // Resuming behind the match keeps matches from overlapping. After a failure the search moves
      // by one character instead, so "index=index=1,..." still finds the second lead.
      at = line.find(kLead, c.pos());
    } else {
      at = line.find(kLead, at + 1);
    }
  }
  return matches;
}

}  // namespace tovra
