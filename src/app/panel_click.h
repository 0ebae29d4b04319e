#pragma once

#include <cstdint>

#include "app/panel_commands.h"
#include "state/app_state.h"

namespace tovra {

// A left-button release at client pixel (x, y): title-bar buttons, the menu,
// teammates' rows and the local row's choices.
void HandlePanelClick(AppState& state, PanelCommands& commands, int32_t x, int32_t y);

}  // namespace tovra
