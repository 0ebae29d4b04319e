#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "logmon/game_session.h"
#include "logmon/log_file_tail.h"

namespace tovra {

// ParseGameSession for a caller that polls: each call gives what a fresh parse
// of the folder gives at that moment, but keeps per file what it read (see
// LogFileTail) and reads only what was appended since the last call. Another
// log folder or another game folder starts from nothing. Not thread-safe: one
// caller at a time, as the log worker is.
class IncrementalSessionParser {
 public:
  // Throws what ParseGameSession throws; what was read stays kept, so a game
  // whose logs hold a number out of range is not read again on every poll.
  GameSession Parse(const std::wstring& logFolder);

  // Bytes the last Parse read from log files.
  uint64_t LastReadBytes() const { return lastRead_; }
  // Heap bytes held between calls for the files of the current game.
  size_t KeptBytes() const;

 private:
  std::wstring logFolder_;
  std::wstring gameFolder_;
  std::map<std::wstring, LogFileTail> files_;  // by file name
  uint64_t lastRead_ = 0;
};

// A parse function for LogMonitor with a parser of its own.
std::function<GameSession(const std::wstring&)> IncrementalParseFunction();

}  // namespace tovra
