#pragma once

#include <string>

#include "state/app_state.h"
#include "state/panel_host.h"
#include "app/settings.h"
#include "state/state_rules.h"

namespace tovra {

// ReadSettings into the state's own mirrors (both rows and the grid).
void ReadDisplaySettings(AppState& state, SettingsStore& store);

// The checkbox command: row 0 is the reroll row, 1 the skin row. Hiding a
// row whose button the cue points at drops the cue; the choice is saved.
void SetRowVisible(AppState& state, PanelHost& host, SettingsStore& store, int row, bool visible);

}  // namespace tovra
