#pragma once

#include <string>
#include <vector>

#include "logmon/game_session.h"

namespace tovra {

// The session diagnostic users send when "it does not see my game".
bool IsSessionCommand(const std::vector<std::wstring>& args);
std::string FormatSessionJson(const GameSession& session);
// Parses the folder once, as the worker would, and writes the JSON.
// 0 when written, 3 when the file cannot be written.
int RunSessionCommand(const std::wstring& logFolder, const std::wstring& outputPath);

}  // namespace tovra
