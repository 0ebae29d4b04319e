/*
 * Reads a whole log file, gets its date from FileDate and splits the text with a filter that keeps
 * every line; an unreadable file gives no records.
 */
#include "logmon/log_records.h"

#include "common/path_normal.h"
#include "logmon/log_file.h"

namespace tovra {

LogRecords ReadLogRecords(const std::wstring& path, const std::wstring& defaultDigits) {
  LogRecords result;
  LogFileText file = ReadLogFile(path);
  if (!file.readable) return result;
  result.readable = true;
  const std::wstring date = FileDate(FromFsPath(ToFsPath(path).filename()), defaultDigits);
  result.records = SplitLogRecords(file.text, date, [](std::wstring_view) { return true; });
  return result;
}

}  // namespace tovra
