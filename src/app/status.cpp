/*
 * Changes the status lines, row visibility and cue held in AppState, then has the host hide, lay
 * out or repaint what depends on them.
 */
#include "app/status.h"

namespace tovra {

void SetStatus(AppState& state, PanelHost& host, const std::wstring& title, const std::wstring& detail,
               bool isLiveResult) {
  // Must be worked out before the assignments below overwrite the old values.
  const bool same =
      state.statusTitle == title && state.statusDetail == detail && state.statusIsLiveResult == isLiveResult;
  state.statusTitle = title;
  state.statusDetail = detail;
  state.statusIsLiveResult = isLiveResult;
  if (!same) host.Repaint();
}

void ReadDisplaySettings(AppState& state, SettingsStore& store) {
  // Starts from the current values, so one that ReadSettings leaves untouched survives the copy
  // back.
  DisplayAndGrid mirrors{state.showRerollRow, state.showSkinRow, state.currentGrid};
  ReadSettings(store, mirrors);
  state.showRerollRow = mirrors.showRerollRow;
  state.showSkinRow = mirrors.showSkinRow;
  state.currentGrid = mirrors.currentGrid;
}

void SetRowVisible(AppState& state, PanelHost& host, SettingsStore& store, int row, bool visible) {
  (row == 0 ? state.showRerollRow : state.showSkinRow) = visible;
  // Hiding row 1 clears a cue at -3 (skin) but leaves one at -2 (reroll).
  if (!visible && state.cueTarget == (row == 0 ? -2 : -3)) ClearCue(state, host);
  SaveDisplaySetting(store, row, visible);
  host.LayoutPanelControls();
  host.Repaint();
}

void ClearCue(AppState& state, PanelHost& host) {
  state.cueTarget = -1;
  host.HideCue();
  state.cueVisible = false;
}

}  // namespace tovra
