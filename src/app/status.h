#pragma once

#include <string>

#include "app/app_state.h"
#include "app/panel_host.h"
#include "app/settings.h"

namespace tovra {

// The only way the panel's two status lines change; repaints only on a change.
void SetStatus(AppState& state, PanelHost& host, const std::wstring& title, const std::wstring& detail,
               bool isLiveResult);

// Drops the local cue: nothing framed in the game any more.
void ClearCue(AppState& state, PanelHost& host);

// ReadSettings into the state's own mirrors (both rows and the grid).
void ReadDisplaySettings(AppState& state, SettingsStore& store);

// The checkbox command: row 0 is the reroll row, 1 the skin row. Hiding a
// row whose button the cue points at drops the cue; the choice is saved.
void SetRowVisible(AppState& state, PanelHost& host, SettingsStore& store, int row, bool visible);

}  // namespace tovra
