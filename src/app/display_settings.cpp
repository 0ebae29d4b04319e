/*
 * Loads the row flags and the grid into AppState, and applies a row switch to state, cue, store
 * and panel in that order.
 */
#include "app/display_settings.h"

namespace tovra {

void ReadDisplaySettings(AppState& state, SettingsStore& store) {
  // Seeded with the current values, so whatever ReadSettings leaves alone stays unchanged.
  DisplayAndGrid mirrors{state.showRerollRow, state.showSkinRow, state.currentGrid};
  ReadSettings(store, mirrors);
  state.showRerollRow = mirrors.showRerollRow;
  state.showSkinRow = mirrors.showSkinRow;
  state.currentGrid = mirrors.currentGrid;
}

void SetRowVisible(AppState& state, PanelHost& host, SettingsStore& store, CardRow row, bool visible) {
  const bool reroll = row == CardRow::kReroll;
  (reroll ? state.showRerollRow : state.showSkinRow) = visible;
  if (!visible && state.cueTarget == (reroll ? CueTarget::Reroll() : CueTarget::Skin())) ClearCue(state, host);
  SaveDisplaySetting(store, row, visible);
  host.LayoutPanelControls();
  host.Repaint();
}

}  // namespace tovra
