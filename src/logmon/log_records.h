#pragma once

#include <string>
#include <vector>

namespace tovra {

struct LogRecord {
  std::wstring key;   // timestamp key, normally 14 digits; compares chronologically as a string
  std::wstring text;  // the line without its line ending
};

struct LogRecords {
  bool readable = false;
  std::vector<LogRecord> records;
};

// Every line of a log file that carries a known time, in file order.
LogRecords ReadLogRecords(const std::wstring& path, const std::wstring& defaultDigits);

// Calls take(line) for each line of text, one trailing CR removed; lines
// whose take() returns false are not recorded. Shared by ReadLogRecords and
// the session parser, which skips lines no event can match before keying them.
template <typename Keep>
std::vector<LogRecord> SplitLogRecords(const std::wstring& text, const std::wstring& fileDate, Keep keep);

}  // namespace tovra

#include "logmon/log_records_inl.h"
