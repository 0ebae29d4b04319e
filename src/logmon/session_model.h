#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logmon/game_session.h"
#include "logmon/log_location.h"
#include "logmon/log_records.h"

namespace tovra {

// The session model over records that are already read, shared by the fresh
// parse and the one that keeps what it read between polls.

// Each family's records, concatenated in the order the game folder lists its
// files and, within a file, in line order. Pointers, so a parse that keeps
// records between polls need not copy them.
struct FamilyRecords {
  std::vector<const LogRecord*> core;
  std::vector<const LogRecord*> dxWorker;
  std::vector<const LogRecord*> mainLog;

  std::vector<const LogRecord*>& Of(LogFileKind kind);
};

// Cheap test before a line is keyed: false when no event of the family can
// match it.
bool LineMayMatter(LogFileKind kind, std::wstring_view line);

// The exact test: false only when no event of the family matches, so the
// record can neither change a session nor make its parse raise.
bool RecordMatters(LogFileKind kind, std::wstring_view text);

// The folder checks before any file is read: the game folder, or none with
// session's statusText set.
std::optional<std::wstring> LocateGameFolder(const std::wstring& logFolder, GameSession& session);

// Sorts the records by key (stably) and builds the session of the game folder.
// Throws std::out_of_range when a logged number at or after the start does
// not fit its type.
GameSession BuildGameSession(const std::wstring& sessionFolder, FamilyRecords records, bool partlyUnreadable);

}  // namespace tovra
