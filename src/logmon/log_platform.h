#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tovra {

// Platform services of the log monitor. tovra.exe links the Win32 adapter;
// native builds link one on POSIX files, getenv and iconv (GBK).

// %NAME% references expanded; none when expansion fails or the result does
// not fit 32,768 characters including the terminator.
std::optional<std::wstring> ExpandEnvironmentReferences(const std::wstring& text);

// Bytes in the system's ANSI code page (936/GBK on Chinese Windows), without
// validation: what cannot be converted becomes a replacement character.
std::wstring DecodeAnsiCodePage(const char* data, size_t length);

// What one open log file is right now. volume and index name the file itself,
// so a file replaced under the same name shows a new identity; lastWrite is in
// the platform's own units and only ever compared.
struct LogFileStatus {
  uint64_t volume = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  int64_t lastWrite = 0;

  bool SameFile(const LogFileStatus& other) const { return volume == other.volume && index == other.index; }
};

// Size and last write alone: what changes whenever the platform writes.
struct LogFileStamp {
  uint64_t size = 0;
  int64_t lastWrite = 0;  // as in LogFileStatus
};

// One log file opened for sequential reading, shared so the platform can keep
// writing, renaming or deleting it while we read.
class LogFileReader {
 public:
  explicit LogFileReader(const std::wstring& path);
  ~LogFileReader();
  LogFileReader(const LogFileReader&) = delete;
  LogFileReader& operator=(const LogFileReader&) = delete;

  bool IsOpen() const;
  // Bytes read into buffer; 0 at the end; -1 on a read error.
  int64_t Read(char* buffer, size_t size);
  // Of the open handle, so it describes the bytes Read will give.
  std::optional<LogFileStatus> Status() const;
  // Status without the file's identity, which can cost far more than the
  // rest: under Wine the volume's serial number is a question to another
  // process.
  std::optional<LogFileStamp> Stamp() const;
  // The next Read starts at offset bytes from the beginning.
  bool Seek(uint64_t offset);

 private:
#if defined(_WIN32)
  using NativeHandle = void*;  // a HANDLE, without <windows.h> here
#else
  using NativeHandle = int;  // a file descriptor
#endif
  NativeHandle handle_;
};

}  // namespace tovra
