#include "app/crash_report_win32.h"

#include <windows.h>
// dbghelp.h needs the declarations of windows.h first.
#include <dbghelp.h>

#include <exception>

#include "app/crash_report.h"
#include "app/settings_store_win32.h"
#include "app/startup.h"
#include "win32/unique_file.h"

namespace tovra {
namespace {

// Raised by the terminate handler so that an uncaught C++ exception, which
// never reaches the exception filter by itself, is reported the same way.
constexpr DWORD kUncaughtCppException = 0xE0544F56;  // 'TOV'

LONG WINAPI WriteCrashReport(EXCEPTION_POINTERS* info) {
  static volatile LONG entered = 0;
  // A second crash while reporting the first (another thread, or the report
  // itself) ends the process without a second box.
  if (InterlockedExchange(&entered, 1) != 0) return EXCEPTION_EXECUTE_HANDLER;
  const std::wstring folder = TovraDataFolder() + L"\\crash";
  CreateDirectoryW(folder.c_str(), nullptr);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::wstring path =
      folder + L"\\" +
      CrashDumpFileName({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond}, GetCurrentProcessId());
  bool written = false;
  win32::UniqueFile file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) {
    MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), info, FALSE};
    written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(),
                                static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo),
                                info != nullptr ? &exception : nullptr, nullptr, nullptr) != FALSE;
    file.Reset();  // closed before a failed dump is deleted
    if (!written) DeleteFileW(path.c_str());
  }
  MessageBoxW(nullptr, CrashMessage(path, written).c_str(), kAppCaption, MB_OK | MB_ICONERROR | MB_TOPMOST);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallCrashReporter() {
  SetUnhandledExceptionFilter(WriteCrashReport);
  std::set_terminate([] {
    RaiseException(kUncaughtCppException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    std::abort();
  });
}

}  // namespace tovra
