/*
 * Builds a game session from scratch out of a folder of log files, and derives a key for a full
 * line-up. ParseGameSession locates the game folder, reads and splits each listed file, groups the
 * records by kind and leaves their meaning to BuildGameSession. CompleteLineupKey works on the
 * finished session alone.
 */
#include "logmon/game_session.h"

#include <algorithm>
#include <set>

#include "logmon/log_file.h"
#include "logmon/log_grammar.h"
#include "logmon/session_model.h"

namespace tovra {

GameSession ParseGameSession(const std::wstring& logFolder) {
  GameSession session;
  const std::optional<std::wstring> game = LocateGameFolder(logFolder, session);
  if (!game) return session;
  const std::wstring defaultDate = SessionDateDigits(*game);

  // One list per file, so records never move once they are read.
  std::vector<std::pair<LogFileKind, std::vector<LogRecord>>> files;
  bool partial = false;
  for (const GameLogFile& entry : ListGameLogFiles(*game)) {
    LogFileText file = ReadLogFile(entry.path);
    if (!file.readable) {
      // An unreadable file does not stop the parse: the other files still count, and partial tells
      // BuildGameSession about the gap.
      partial = true;
      continue;
    }
    const LogFileKind kind = entry.kind;
    files.emplace_back(kind, SplitLogRecords(file.text, FileDate(entry.name, defaultDate),
                                             [kind](std::wstring_view line) { return LineMayMatter(kind, line); }));
  }
  FamilyRecords records;
  for (const auto& [kind, list] : files) {
    // Records are passed by address, so files has to outlive the BuildGameSession call.
    for (const LogRecord& r : list) records.Of(kind).push_back(&r);
  }
  return BuildGameSession(*game, std::move(records), partial);
}

std::optional<std::wstring> CompleteLineupKey(const GameSession& session) {
  if (session.ended || session.sessionFolder.empty() || session.startKey.empty() || session.players.size() != 10) {
    return std::nullopt;
  }
  std::set<uint64_t> seen;
  // Slot 6 is skipped. With exactly ten players and ten slots to find, a doubled slot leaves
  // another one empty and gives no key.
  for (int32_t s : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}) {
    const int32_t team = s <= 5 ? 0 : 1;
    auto it = std::find_if(session.players.begin(), session.players.end(),
                           [&](const SessionPlayer& p) { return p.slot == s && p.team == team; });
    if (it == session.players.end() || it->userId == 0 || it->heroId < 1 || it->heroId > 4294967295ull ||
        !seen.insert(it->userId).second) {
      return std::nullopt;
    }
  }
  return session.sessionFolder + L"|" + session.startKey;
}

}  // namespace tovra
