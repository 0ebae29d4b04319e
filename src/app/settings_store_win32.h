#pragma once

#include "app/settings.h"

namespace tovra {

// prototype.ini through the private-profile functions.
class IniSettingsStore final : public SettingsStore {
 public:
  explicit IniSettingsStore(std::wstring path) : path_(std::move(path)) {}
  int ReadInt(const std::wstring& section, const std::wstring& key, int defaultValue) override;
  std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue,
                          size_t capacity) override;
  bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override;

 private:
  std::wstring path_;
};

// <local application data>\Tovra\prototype.ini; the folder is created if
// missing. Without a local application-data folder the path is relative to
// the current drive's root, and still usable.
std::wstring SettingsFilePath();

// <local application data>\Tovra, created if missing: settings, log and crash dumps.
std::wstring TovraDataFolder();

}  // namespace tovra
