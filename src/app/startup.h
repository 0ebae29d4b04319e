#pragma once

#include <string>
#include <vector>

#include "catalog/embedded_catalog.h"
#include "catalog/hero_catalog.h"
#include "app/settings.h"

namespace tovra {

// What start-up needs from the platform, in the order it needs it.
class StartupPlatform {
 public:
  virtual ~StartupPlatform() = default;
  virtual void EnableDpiAwareness() = 0;
  virtual void InitializeCom() = 0;
  virtual bool StartImageCodec() = 0;
  virtual void ShutdownImageCodec() = 0;
  virtual void UninitializeCom() = 0;
  virtual BlobView CatalogBlob() = 0;
  // Split from the process command line; argument 0 is the program.
  virtual std::vector<std::wstring> CommandLineArguments() = 0;
  virtual void ShowErrorBox(const std::wstring& text, const std::wstring& caption) = 0;
  // The settings file, for the commands that only change a setting.
  virtual SettingsStore& Settings() = 0;
  // A command's one-line answer, to whoever started it.
  virtual void ReportCommandResult(const std::wstring& text, bool failed) = 0;
  // Everything after the offline self-test: settings, windows, message loop.
  virtual int RunInteractive(HeroCatalog& catalog, const std::vector<std::wstring>& args) = 0;
};

inline constexpr wchar_t kStartupErrorPrefix[] = L"程序启动失败：";
inline constexpr wchar_t kAppCaption[] = L"英雄截图提示";

// The process entry point's body; returns the exit code.
int RunApplication(StartupPlatform& platform);

}  // namespace tovra
