#include "logmon/log_file_tail.h"

#include <algorithm>

#include "common/text_convert.h"
#include "logmon/log_file.h"
#include "logmon/session_model.h"

namespace tovra {
namespace {

// Bytes decoded at a time while catching up on a file that is far ahead, so
// the first poll of a large file holds one batch and its records, not the
// whole file and its text.
constexpr size_t kBatchBytes = 256u << 10;
// Enough to tell an append from a rewrite that happens to grow the file.
constexpr size_t kSeamBytes = 64;
// The decoding test looks at no more than the first five bytes.
constexpr uint64_t kHeadBytes = 5;

unsigned char Byte(std::string_view bytes, size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsStrictUtf8(std::string_view bytes) {
  std::wstring ignored;
  return Utf8ToWideStrict(bytes, &ignored);
}

// Where bytes decoded in the ANSI code page can be cut: after a line feed that
// follows a byte below 0x80. That byte ends a character (lead bytes are 0x81
// and up), so the line feed is a character of its own, whatever a converter
// does with a lead byte followed by a byte that cannot trail it. The first
// position is always such a place.
size_t LastAnsiCut(std::string_view bytes) {
  for (size_t i = bytes.size(); i > 0; --i) {
    if (bytes[i - 1] == '\n' && (i == 1 || Byte(bytes, i - 2) < 0x80)) return i;
  }
  return 0;
}

size_t LastUtf16Cut(std::string_view bytes) {
  for (size_t i = bytes.size() & ~size_t{1}; i >= 2; i -= 2) {
    if (bytes[i - 2] == '\n' && bytes[i - 1] == 0) return i;
  }
  return 0;
}

}  // namespace

bool LogFileTail::Update(const std::wstring& path, LogFileKind kind, const std::wstring& fileDate) {
  lastRead_ = 0;
  if (known_ && (kind != kind_ || fileDate != fileDate_)) Forget();
  try {
    LogFileReader file(path);
    // Between the platform's writes a poll asks no more than this. A file put
    // in its place with the very same size and write time is taken for it:
    // telling them apart would cost the file's identity on every poll.
    const std::optional<LogFileStamp> stamp = file.IsOpen() ? file.Stamp() : std::nullopt;
    if (stamp && known_ && stamp->size == seen_ && stamp->lastWrite == status_.lastWrite &&
        stamp->size <= kMaxLogFileBytes) {
      return true;
    }
    const std::optional<LogFileStatus> now = stamp ? file.Status() : std::nullopt;
    if (!now || now->size > kMaxLogFileBytes) {
      Forget();
      return false;
    }
    const bool sameFile = known_ && now->SameFile(status_);
    if (sameFile && now->size == seen_ && now->lastWrite == status_.lastWrite) return true;
    // Growth of a file whose first bytes are settled, with a write time that
    // did not go back, reads on; anything else starts over.
    bool continuing = sameFile && now->size > seen_ && now->lastWrite >= status_.lastWrite && seen_ >= kHeadBytes;
    if (!continuing) Forget();
    kind_ = kind;
    fileDate_ = fileDate;
    Form restartAs = Form::kNone;
    // A file that changes its mind while it is read gets three tries; the
    // last takes what it finds.
    for (int pass = 0; pass < 3; ++pass) {
      const Step step = Read(file, *now, continuing, pass < 2, restartAs);
      if (step == Step::kDone) {
        status_ = *now;
        known_ = true;
        return true;
      }
      if (step == Step::kUnreadable) break;
      Forget();
      continuing = false;
    }
    Forget();
    return false;
  } catch (...) {
    Forget();
    throw;
  }
}

void LogFileTail::Forget() {
  known_ = false;
  status_ = LogFileStatus{};
  seen_ = committed_ = textStart_ = 0;
  seam_.clear();
  form_ = Form::kNone;
  asciiOnly_ = utf8Valid_ = true;
  records_.clear();
  records_.shrink_to_fit();
  tail_.clear();
}

LogFileTail::Step LogFileTail::Read(LogFileReader& file, const LogFileStatus& now, bool continuing, bool mayRestart,
                                    Form& restartAs) {
  const Form forced = restartAs;
  restartAs = Form::kNone;
  uint64_t position = continuing ? committed_ - seam_.size() : 0;
  if (!file.Seek(position)) return Step::kUnreadable;
  std::string pending;  // the bytes from committed_ on
  bool atEnd = false;
  char chunk[16384];
  auto fill = [&](size_t want) {
    while (!atEnd && pending.size() < want) {
      if (position >= now.size) {
        atEnd = true;
        break;
      }
      const int64_t got = file.Read(chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, now.size - position)));
      if (got < 0) return false;
      if (got == 0) atEnd = true;
      pending.append(chunk, static_cast<size_t>(got));
      position += static_cast<uint64_t>(got);
      lastRead_ += static_cast<uint64_t>(got);
    }
    return true;
  };

  if (continuing) {
    if (!fill(seam_.size())) return Step::kUnreadable;
    if (pending.compare(0, seam_.size(), seam_) != 0) return Step::kRestart;
    pending.erase(0, seam_.size());
    // Text that is plain ASCII so far reads the same both ways: prefer UTF-8
    // again once the bytes that spoilt it are gone (a character cut at the end).
    if (form_ == Form::kAnsi && asciiOnly_ && utf8Valid_) form_ = Form::kUtf8;
  } else {
    if (!fill(kHeadBytes)) return Step::kUnreadable;
    ChooseForm(pending, forced);
  }
  for (size_t want = kBatchBytes;; want = pending.size() + kBatchBytes) {
    if (!fill(want)) return Step::kUnreadable;
    const Step step = CommitLines(pending, mayRestart, restartAs);
    if (step != Step::kDone) return step;
    if (atEnd) break;
  }
  seen_ = position;
  return DecodeTail(pending, mayRestart, restartAs);
}

// The same test as DecodeLogBytes, on the first bytes (all of them when the
// file is shorter than the test's five).
void LogFileTail::ChooseForm(std::string& head, Form forced) {
  const size_t n = head.size();
  size_t start = 0;
  if (n >= 2 && Byte(head, 0) == 0xFF && Byte(head, 1) == 0xFE) {
    form_ = Form::kUtf16;
    start = 2;
  } else if (n >= 5 && head[1] == 0 && head[3] == 0) {
    form_ = Form::kUtf16;
  } else {
    form_ = forced == Form::kAnsi ? Form::kAnsi : Form::kUtf8;
    if (n >= 3 && Byte(head, 0) == 0xEF && Byte(head, 1) == 0xBB && Byte(head, 2) == 0xBF) start = 3;
  }
  seam_ = head.substr(0, start);
  committed_ = textStart_ = start;
  head.erase(0, start);
}

// Decodes and keeps the complete lines at the front of pending, up to the last
// place where the decoding of the whole file is sure to cut the same way.
LogFileTail::Step LogFileTail::CommitLines(std::string& pending, bool mayRestart, Form& restartAs) {
  const std::string_view bytes(pending);
  switch (form_) {
    case Form::kNone:
    case Form::kUtf16: {
      const size_t end = LastUtf16Cut(bytes);
      if (end > 0) Commit(pending, end, DecodeUtf16LittleEndian(bytes.substr(0, end)));
      return Step::kDone;
    }
    case Form::kUtf8: {
      const size_t lineFeed = bytes.rfind('\n');
      if (lineFeed == std::string_view::npos) return Step::kDone;
      const std::string_view lines = bytes.substr(0, lineFeed + 1);
      std::wstring text;
      if (Utf8ToWideStrict(lines, &text)) {
        asciiOnly_ = asciiOnly_ && IsAscii(lines);
        Commit(pending, lines.size(), text);
        return Step::kDone;
      }
      // A complete line that is not UTF-8 puts the whole file in the ANSI
      // code page for good. Text kept so far stands only if it was ASCII.
      utf8Valid_ = false;
      if (!asciiOnly_ && mayRestart) {
        restartAs = Form::kAnsi;
        return Step::kRestart;
      }
      form_ = Form::kAnsi;
      [[fallthrough]];
    }
    case Form::kAnsi: {
      const size_t end = LastAnsiCut(bytes);
      if (end == 0) return Step::kDone;
      const std::string_view lines = bytes.substr(0, end);
      utf8Valid_ = utf8Valid_ && IsStrictUtf8(lines);
      asciiOnly_ = asciiOnly_ && IsAscii(lines);
      Commit(pending, end, DecodeAnsiCodePage(lines.data(), lines.size()));
      return Step::kDone;
    }
  }
  return Step::kDone;
}

void LogFileTail::Commit(std::string& pending, size_t end, const std::wstring& text) {
  AddRecords(text, records_);
  if (end >= kSeamBytes) {
    seam_.assign(pending, end - kSeamBytes, kSeamBytes);
  } else {
    seam_.append(pending, 0, end);
    if (seam_.size() > kSeamBytes) seam_.erase(0, seam_.size() - kSeamBytes);
  }
  committed_ += end;
  pending.erase(0, end);
}

// The bytes after the last sure cut: a line still being written, or lines the
// ANSI code page cannot cut yet. Their records hold for this poll only.
LogFileTail::Step LogFileTail::DecodeTail(const std::string& pending, bool mayRestart, Form& restartAs) {
  tail_.clear();
  std::wstring text;
  if (form_ == Form::kUtf16) {
    text = DecodeUtf16LittleEndian(pending);
  } else if (!pending.empty() || committed_ > textStart_) {
    // The whole file is UTF-8 only if this end is too (a character cut in
    // two is not); otherwise all of it reads in the ANSI code page now.
    std::wstring utf8;
    const bool tailValid = Utf8ToWideStrict(pending, &utf8);
    const Form wanted = utf8Valid_ && tailValid ? Form::kUtf8 : Form::kAnsi;
    if (wanted != form_) {
      if (asciiOnly_) {
        form_ = wanted;
      } else if (mayRestart) {
        restartAs = wanted;
        return Step::kRestart;
      }
    }
    text = wanted == Form::kUtf8 ? std::move(utf8) : DecodeAnsiCodePage(pending.data(), pending.size());
  }
  AddRecords(text, tail_);
  return Step::kDone;
}

void LogFileTail::AddRecords(const std::wstring& text, std::vector<LogRecord>& out) const {
  const LogFileKind kind = kind_;
  std::vector<LogRecord> records =
      SplitLogRecords(text, fileDate_, [kind](std::wstring_view line) { return RecordMatters(kind, line); });
  out.insert(out.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
}

void LogFileTail::AppendRecords(std::vector<const LogRecord*>& out) const {
  for (const LogRecord& r : records_) out.push_back(&r);
  for (const LogRecord& r : tail_) out.push_back(&r);
}

size_t LogFileTail::KeptBytes() const {
  size_t bytes = seam_.capacity() + fileDate_.capacity() * sizeof(wchar_t) +
                 (records_.capacity() + tail_.capacity()) * sizeof(LogRecord);
  for (const std::vector<LogRecord>* list : {&records_, &tail_}) {
    for (const LogRecord& r : *list) bytes += (r.key.capacity() + r.text.capacity()) * sizeof(wchar_t);
  }
  return bytes;
}

}  // namespace tovra
