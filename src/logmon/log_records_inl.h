/*
 * Cuts text into lines and records those that pass the caller's filter and yield a timestamp key.
 */
#pragma once

#include <string_view>

#include "logmon/log_grammar.h"

namespace tovra {

template <typename Keep>
std::vector<LogRecord> SplitLogRecords(const std::wstring& text, const std::wstring& fileDate, Keep keep) {
  std::vector<LogRecord> records;
  const std::wstring_view all(text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(L'\n', start);
    // A last line without a line feed runs to the end of the text.
    const size_t next = end == std::wstring_view::npos ? all.size() : end + 1;
    if (end == std::wstring_view::npos) end = all.size();
    std::wstring_view line = all.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    // Moved on before the checks, so a skipped line cannot be visited again.
    start = next;
    if (line.empty() || !keep(line)) continue;
    std::wstring key = TimestampKey(line, fileDate);
    if (key.empty()) continue;
    records.push_back(LogRecord{std::move(key), std::wstring(line)});
  }
  return records;
}

}  // namespace tovra
