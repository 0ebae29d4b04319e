/*
 * Gives DiagnosticLog its file on disk and its clock. OpenDiagnosticLog joins a Win32LogFile and
 * LocalTimeText into one object. Win32LogFile keeps two paths and no open handle, so each call
 * reaches the file by name, and a log deleted between two lines is created again by the next
 * Append.
 */
#include "app/diagnostic_log_win32.h"
#include "win32/unique_file.h"

#include <windows.h>

#include <cstdio>

namespace tovra {
namespace {

class Win32LogFile final : public LogFile {
 public:
  // old_ is built from path_, so path_ must stay declared first: members are initialised in
  // declaration order.
  explicit Win32LogFile(std::wstring path) : path_(std::move(path)), old_(path_ + L".1") {}

  uint64_t Size() override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A missing file counts as empty.
    if (!GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  bool Append(const std::string& utf8) override {
    // Opened per line and shared, so support can read or delete the file
    // while the program runs.
    const win32::UniqueFile file(CreateFileW(path_.c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    // A short write is reported as a failure too.
    return WriteFile(file.Get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) != FALSE &&
           written == utf8.size();
  }

  // The move overwrites the earlier .1 file, so one older log is kept.
  void Rotate() override { MoveFileExW(path_.c_str(), old_.c_str(), MOVEFILE_REPLACE_EXISTING); }

 private:
  std::wstring path_;
  std::wstring old_;
};

std::string LocalTimeText() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return text;
}

}  // namespace

std::unique_ptr<DiagnosticLog> OpenDiagnosticLog(const std::wstring& folder) {
  return std::make_unique<DiagnosticLog>(std::make_unique<Win32LogFile>(folder + L"\\tovra.log"), LocalTimeText);
}

}  // namespace tovra
