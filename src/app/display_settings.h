#pragma once

#include <string>

#include "state/app_state.h"
#include "state/panel_host.h"
#include "app/settings.h"
#include "state/state_rules.h"

namespace tovra {

// ReadSettings into the state's own mirrors (both rows and the grid).
void ReadDisplaySettings(AppState& state, SettingsStore& store);

// The checkbox command. Hiding a row whose button the cue points at drops the
// cue; the choice is saved.
void SetRowVisible(AppState& state, PanelHost& host, SettingsStore& store, CardRow row, bool visible);

}  // namespace tovra
