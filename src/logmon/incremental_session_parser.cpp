/*
 * Parses the same folder repeatedly while keeping a reading state per log file between calls.
 * Parse finds the game folder, moves each listed file's tail out of the kept map, updates it, and
 * builds the session from the records of the tails that could be read. Kept state is dropped when
 * the log folder or game folder changes, so calls must not overlap.
 */
#include "logmon/incremental_session_parser.h"

#include <memory>
#include <utility>
#include <vector>

#include "logmon/log_grammar.h"
#include "logmon/log_location.h"
#include "logmon/session_model.h"

namespace tovra {

GameSession IncrementalSessionParser::Parse(const std::wstring& logFolder) {
  lastRead_ = 0;
  GameSession located;
  const std::optional<std::wstring> game = LocateGameFolder(logFolder, located);
  if (!game) {
    files_.clear();
    gameFolder_.clear();
    return located;
  }
  if (logFolder != logFolder_ || *game != gameFolder_) {
    files_.clear();
    logFolder_ = logFolder;
    gameFolder_ = *game;
  }
  const std::wstring defaultDate = SessionDateDigits(*game);
  // Files keep their place in the folder's listing, which orders records
  // with equal keys; a file no longer listed is dropped with its records.
  std::map<std::wstring, LogFileTail> listed;
  std::vector<std::pair<LogFileKind, const LogFileTail*>> order;
  bool partial = false;
  try {
    for (const GameLogFile& entry : ListGameLogFiles(*game)) {
      auto node = files_.extract(entry.name);
      // A new file, or one that was unreadable last time, starts with an empty tail.
      LogFileTail tail = node.empty() ? LogFileTail() : std::move(node.mapped());
      const bool readable = tail.Update(entry.path, entry.kind, FileDate(entry.name, defaultDate));
      lastRead_ += tail.LastReadBytes();
      if (!readable) {
        partial = true;
        continue;
      }
      // Pointers to map elements stay valid when the map is moved into files_ below.
      order.emplace_back(entry.kind, &listed.emplace(entry.name, std::move(tail)).first->second);
    }
  } catch (...) {
    // Some tails have already left files_, so the remainder is dropped and the next call starts
    // afresh.
    files_.clear();
    throw;
  }
  // Has to come before BuildGameSession: if that throws, the updated tails are already stored.
  files_ = std::move(listed);
  FamilyRecords records;
  for (const auto& [kind, tail] : order) tail->AppendRecords(records.Of(kind));
  return BuildGameSession(*game, std::move(records), partial);
}

size_t IncrementalSessionParser::KeptBytes() const {
  size_t bytes = 0;
  for (const auto& [name, tail] : files_) bytes += name.capacity() * sizeof(wchar_t) + tail.KeptBytes();
  return bytes;
}

std::function<GameSession(const std::wstring&)> IncrementalParseFunction() {
  // Copies of the returned function share this one parser and its kept files.
  auto parser = std::make_shared<IncrementalSessionParser>();
  return [parser](const std::wstring& logFolder) { return parser->Parse(logFolder); };
}

}  // namespace tovra
