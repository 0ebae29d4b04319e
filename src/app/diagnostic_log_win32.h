#pragma once

#include <memory>
#include <string>

#include "common/diagnostic_log.h"

namespace tovra {

// tovra.log in the given folder, with tovra.log.1 as the older file, and the
// local time with milliseconds.
std::unique_ptr<DiagnosticLog> OpenDiagnosticLog(const std::wstring& folder);

}  // namespace tovra
