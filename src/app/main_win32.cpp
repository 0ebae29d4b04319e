// Process entry point of tovra.exe: the Win32 side of start-up.
#include "win32/gdiplus_include.h"
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <thread>

#include "app/app_shell_win32.h"
#include "app/crash_report_win32.h"
#include "app/settings_store_win32.h"
#include "common/text_convert.h"
#include "app/startup.h"
#include "win32/unique_file.h"

namespace {

class Win32Startup final : public tovra::StartupPlatform {
 public:
  explicit Win32Startup(HINSTANCE instance) : instance_(instance) {}

  void EnableDpiAwareness() override {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC proc = user32 ? GetProcAddress(user32, "SetProcessDpiAwarenessContext") : nullptr;
    if (proc != nullptr) {
      // -4 is the per-monitor-aware-v2 context; older systems lack the call.
      reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(proc))(reinterpret_cast<HANDLE>(-4));
    } else {
      SetProcessDPIAware();
    }
  }

  void InitializeCom() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

  bool StartImageCodec() override {
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback
    return Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr) == Gdiplus::Ok;
  }

  void ShutdownImageCodec() override { Gdiplus::GdiplusShutdown(gdiplusToken_); }

  void UninitializeCom() override { CoUninitialize(); }

  tovra::BlobView CatalogBlob() override {
    tovra::BlobView blob = tovra::EmbeddedCatalogBlob();
#ifdef TOVRA_TEST_HOOKS
    // The start-up failure path needs a broken catalog, which a real build
    // never has. The variable cuts the blob short.
    if (GetEnvironmentVariableW(L"TOVRA_TEST_TRUNCATE_CATALOG", nullptr, 0) > 0 && blob.size > 10) blob.size = 10;
#endif
    return blob;
  }

  std::vector<std::wstring> CommandLineArguments() override {
    std::vector<std::wstring> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return args;
    for (int i = 0; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
  }

  void ShowErrorBox(const std::wstring& text, const std::wstring& caption) override {
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
  }

  tovra::SettingsStore& Settings() override {
    if (!settings_) settings_ = std::make_unique<tovra::IniSettingsStore>(tovra::SettingsFilePath());
    return *settings_;
  }

  // A GUI program has no console of its own: redirected output gets UTF-8,
  // a console it was started from gets the text, and otherwise a box shows it.
  void ReportCommandResult(const std::wstring& text, bool failed) override {
    HANDLE out = GetStdHandle(failed ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
      DWORD mode = 0;
      DWORD written = 0;
      const std::wstring line = text + L"\r\n";
      if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
      } else {
        const std::string bytes = tovra::WideToUtf8(text) + "\n";
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      }
      return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      tovra::win32::UniqueFile console(
          CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
      if (console) {
        const std::wstring line = L"\r\n" + text + L"\r\n";
        DWORD written = 0;
        WriteConsoleW(console.Get(), line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        console.Reset();  // closed before the console it writes to is let go
        FreeConsole();
        return;
      }
      FreeConsole();
    }
    MessageBoxW(nullptr, text.c_str(), tovra::kAppCaption, MB_OK | (failed ? MB_ICONERROR : MB_ICONINFORMATION));
  }

  int RunInteractive(tovra::HeroCatalog& catalog, const std::vector<std::wstring>& args) override {
#ifdef TOVRA_TEST_HOOKS
    // The crash report needs a crash, which a real build never asks for:
    // "ui" faults on this thread, "worker" lets a C++ exception escape a thread.
    wchar_t crash[16] = L"";
    GetEnvironmentVariableW(L"TOVRA_TEST_CRASH", crash, 16);
    if (std::wstring(crash) == L"ui") *static_cast<volatile int*>(nullptr) = 1;
    if (std::wstring(crash) == L"worker") std::thread([] { throw std::runtime_error("test crash"); }).join();
#endif
    return tovra::RunPanelApplication(instance_, catalog, args);
  }

 private:
  HINSTANCE instance_;
  ULONG_PTR gdiplusToken_ = 0;
  std::unique_ptr<tovra::SettingsStore> settings_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The arguments are read again as UTF-16 from the process, so WinMain's
  // narrow command line is never used.
  tovra::InstallCrashReporter();
  Win32Startup platform(instance);
  return tovra::RunApplication(platform);
}
