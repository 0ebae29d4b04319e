#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"

namespace tovra {

// tovra.exe --room-server URL: stores the room server's address and ends.
bool IsRoomServerCommand(const std::vector<std::wstring>& args);

struct CommandResult {
  int exitCode = 0;  // 0 saved, 1 not saved, 2 the address was refused
  std::wstring message;
};

CommandResult RunRoomServerCommand(const std::vector<std::wstring>& args, SettingsStore& store);

// Why the room transport would refuse this address; none when it would use it.
std::optional<std::wstring> RoomServerUrlProblem(const std::wstring& url);

}  // namespace tovra
