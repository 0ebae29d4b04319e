// Win32 log-monitor services.
#include <windows.h>

#include "logmon/log_platform.h"

namespace tovra {

std::optional<std::wstring> ExpandEnvironmentReferences(const std::wstring& text) {
  constexpr DWORD kCapacity = 32768;
  std::wstring buffer(kCapacity, L'\0');
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), kCapacity);
  // Zero means failure. A larger count than the capacity is the size that would have been needed,
  // so the buffer does not hold the full result.
  if (needed == 0 || needed > kCapacity) return std::nullopt;
  // For example, a result of four characters is counted as 5 and resized to 4.
  buffer.resize(needed - 1);  // the count includes the terminator
  return buffer;
}

std::wstring DecodeAnsiCodePage(const char* data, size_t length) {
  // MultiByteToWideChar takes an int length and treats 0 as an error, so both ends are handled
  // before the cast.
  if (length == 0 || length > 0x7FFFFFFF) return {};
  const int n = static_cast<int>(length);
  // The first call only measures. With an explicit length no terminator is expected or counted,
  // and with flags of 0 invalid bytes do not make the call fail.
  const int wide = MultiByteToWideChar(CP_ACP, 0, data, n, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring out(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, data, n, out.data(), wide);
  return out;
}

// Opens existing files only. Sharing for delete is what lets another process rename or remove the
// file while this handle is open.
LogFileReader::LogFileReader(const std::wstring& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

LogFileReader::~LogFileReader() {
  if (IsOpen()) CloseHandle(handle_);
}

bool LogFileReader::IsOpen() const {
  // CreateFileW signals failure with INVALID_HANDLE_VALUE, not with null.
  return handle_ != INVALID_HANDLE_VALUE;
}

int64_t LogFileReader::Read(char* buffer, size_t size) {
  DWORD got = 0;
  if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
  // At the end of the file ReadFile succeeds with a count of 0, which becomes the end mark for the
  // caller.
  return got;
}

std::optional<LogFileStatus> LogFileReader::Status() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!IsOpen() || !GetFileInformationByHandle(handle_, &info)) return std::nullopt;
  LogFileStatus status;
  status.volume = info.dwVolumeSerialNumber;
  // The two 32-bit halves are joined: high 1 and low 5 give 4,294,967,301. The cast comes first
  // because shifting a 32-bit value by 32 is undefined.
  status.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.lastWrite = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                          info.ftLastWriteTime.dwLowDateTime);
  return status;
}

std::optional<LogFileStamp> LogFileReader::Stamp() const {
  const HANDLE h = handle_;
  FILE_STANDARD_INFO standard{};
  FILE_BASIC_INFO basic{};
  // These two queries leave out the volume serial number that GetFileInformationByHandle would
  // also fetch.
  if (!IsOpen() || !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  // The same units as Status: a FILETIME's 100 ns steps.
  return LogFileStamp{static_cast<uint64_t>(standard.EndOfFile.QuadPart),
                      static_cast<int64_t>(basic.LastWriteTime.QuadPart)};
}

bool LogFileReader::Seek(uint64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return IsOpen() && SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN) != 0;
}

}  // namespace tovra
