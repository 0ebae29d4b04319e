#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "catalog/hero_catalog.h"

namespace tovra {

// Start-up from the settings on, the windows, the message loop and the
// shutdown; returns the process exit code.
int RunPanelApplication(HINSTANCE instance, HeroCatalog& catalog, const std::vector<std::wstring>& args);

}  // namespace tovra
