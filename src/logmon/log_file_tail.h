#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logmon/log_location.h"
#include "logmon/log_platform.h"
#include "logmon/log_records.h"

namespace tovra {

// One log file of the current game as the last poll left it: which file it
// was (identity, size, last write), how far its bytes are decoded for good,
// and the records of those bytes that can matter to the session. Update reads
// only what the platform appended since; whatever says the old bytes changed
// (a shrink, another file under the name, a write time that went back or
// moved without growth, different bytes where the old end was, a decoding
// the new bytes overturn) makes it read the file again from its first byte.
// The records it gives are those ReadLogRecords gives for the file as it is
// now, less the ones RecordMatters rejects.
class LogFileTail {
 public:
  // False when the file is unreadable now, for the same reasons ReadLogFile
  // gives; nothing is kept then, so the next update starts from the first byte.
  bool Update(const std::wstring& path, LogFileKind kind, const std::wstring& fileDate);

  // The kept records in file order. Those of the unfinished end (a last line
  // without its line break, or bytes whose decoding can still change) come
  // last; the next update reads them again.
  void AppendRecords(std::vector<const LogRecord*>& out) const;

  // Bytes the last Update read from the file.
  uint64_t LastReadBytes() const { return lastRead_; }
  // Heap bytes held between polls.
  size_t KeptBytes() const;

 private:
  enum class Form { kNone, kUtf16, kUtf8, kAnsi };
  enum class Step { kDone, kUnreadable, kRestart };

  void Forget();
  Step Read(LogFileReader& file, const LogFileStatus& now, bool continuing, bool mayRestart, Form& restartAs);
  void ChooseForm(std::string& head, Form forced);
  Step CommitLines(std::string& pending, bool mayRestart, Form& restartAs);
  void Commit(std::string& pending, size_t end, const std::wstring& text);
  Step DecodeTail(const std::string& pending, bool mayRestart, Form& restartAs);
  void AddRecords(const std::wstring& text, std::vector<LogRecord>& out) const;

  bool known_ = false;
  LogFileKind kind_ = LogFileKind::kCore;
  std::wstring fileDate_;
  LogFileStatus status_;
  uint64_t seen_ = 0;       // bytes read, up to the end of the file as it was
  uint64_t committed_ = 0;  // bytes whose records are final
  uint64_t textStart_ = 0;  // after a byte-order mark
  std::string seam_;        // the last bytes before committed_, checked before reading on
  Form form_ = Form::kNone;
  bool asciiOnly_ = true;  // the committed text decodes the same as UTF-8 and in the ANSI code page
  bool utf8Valid_ = true;  // the committed text is strict UTF-8
  std::vector<LogRecord> records_;
  std::vector<LogRecord> tail_;
  uint64_t lastRead_ = 0;
};

}  // namespace tovra
