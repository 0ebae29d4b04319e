#pragma once

#include <windows.h>

#include <string>

#include "app/settings.h"

namespace tovra {

// The modal "配置 11 平台" dialog. true when a path was resolved and saved;
// platformPath then holds the resolved log folder. owner may be null (first use).
bool OpenPlatformPathDialog(HINSTANCE instance, HWND owner, bool firstUse, double uiScale, SettingsStore& store,
                            std::wstring& platformPath);

}  // namespace tovra
