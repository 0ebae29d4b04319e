#pragma once

#include <cstdint>

#include "app/panel_click.h"

namespace tovra {

// The room's share of the main tick: publishing the local state, taking the
// room snapshot and a received hint.
void RoomTimerStep(AppState& state, PanelCommands& commands);

// A click on a teammate's row while the room is connected: true when it was
// taken (a hint or a pairing request).
bool HandleTeammateClick(AppState& state, PanelCommands& commands, int32_t x, int32_t y);

}  // namespace tovra
