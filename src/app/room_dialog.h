#pragma once

#include <optional>
#include <string>

#include "app/panel_click.h"

namespace tovra {

// Control ids of the room dialog; 2 is the system's cancel id, so Esc closes.
inline constexpr int kRoomCodeEditId = 100;
inline constexpr int kRoomJoinId = 101;
inline constexpr int kRoomCreateId = 102;
inline constexpr int kRoomCopyId = 103;
inline constexpr int kRoomUnpairId = 104;
inline constexpr int kRoomLeaveId = 105;
inline constexpr int kRoomCloseId = 2;
inline constexpr unsigned kRoomDialogRefreshMs = 300;

// What the window must do after a command.
struct RoomDialogOutcome {
  bool close = false;
  std::optional<std::wstring> infoText;       // shown until the next refresh
  std::optional<std::wstring> clipboardText;  // put on the clipboard
};

// A command of the room dialog; editText is the code control's text.
RoomDialogOutcome RunRoomDialogCommand(int id, const std::wstring& editText, AppState& state, PanelCommands& commands);

}  // namespace tovra
