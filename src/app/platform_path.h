#pragma once

#include <string>

#include "app/settings.h"

namespace tovra {

inline constexpr wchar_t kPathInvalidMessage[] = L"路径无效：未找到日志目录。请选择安装目录，或已存在的 bins\\log。";
inline constexpr wchar_t kPathSaveFailedMessage[] = L"路径有效，但配置保存失败。请检查配置文件的写入权限。";

struct PathConfirmation {
  bool accepted = false;
  std::wstring logFolder;  // when accepted
  std::wstring message;    // when not: what the dialog shows
};

// What "确认路径" does with the typed text: resolve it, save the resolved
// folder (never the typed text), and only then hand it back.
PathConfirmation ConfirmPlatformPath(const std::wstring& typed, SettingsStore& store);

}  // namespace tovra
