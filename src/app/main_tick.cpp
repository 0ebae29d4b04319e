/*
 * Carries each tick from the logs to the screen through one shared AppState. The log steps and the
 * room step run on every tick; the panel raise, the capture and the cue follow only when
 * calibration does not hold them back. The log steps change nothing unless a new snapshot was
 * taken.
 */
#include "app/main_tick.h"

#include "app/panel_click.h"
#include "app/teammates.h"
#include "capture/game_capture.h"

#include "app/display_settings.h"

namespace tovra {

bool MainTickLogSteps(AppState& state, const SessionSnapshot& takeSnapshot, PanelHost& host) {
  // Copied first because takeSnapshot overwrites state.session in place, which would leave nothing
  // old to compare with.
  const std::wstring folder = state.session.sessionFolder;
  const std::wstring startKey = state.session.startKey;
  const uint64_t localUser = state.session.localUserId;
  if (!takeSnapshot(state.session, state.sessionGeneration)) return false;
  if (state.session.sessionFolder != folder || state.session.startKey != startKey ||
      state.session.localUserId != localUser) {
    ClearCue(state, host);
  }
  if (LocalPlayerHasPicked(state.session)) {
    ClearCue(state, host);
    state.currentDetection.slots.clear();
  }
  if (state.userResizing) {
    host.Repaint();
  } else {
    host.RefitPanel();
  }
  if (!state.screenshotTestMode) {
    const std::optional<std::wstring> key = CompleteLineupKey(state.session);
    if (key && *key != state.lastCompleteLineupKey) {
      // Remembered so that later snapshots of the same lineup do not minimise the panel again.
      state.lastCompleteLineupKey = *key;
      host.MinimisePanel();
    }
  }
  return true;
}

void MainTick(AppState& state, const SessionSnapshot& takeSnapshot, PanelCommands& commands) {
  MainTickLogSteps(state, takeSnapshot, commands);
  RoomTimerStep(state, commands);
  // Returning before the raise leaves panelRaisesLeft unspent until calibration is over.
  if (state.calibrationStarting || commands.CalibrationOpen()) return;
  if (state.panelRaisesLeft > 0) {
    --state.panelRaisesLeft;
    commands.Windows().RaisePanel();
  }
  // The capture and the cue ask about the same game window within moments.
  const HeldWindowAnswers held(commands.Windows());
  CaptureTick(state, commands, commands.Windows(), false);
  state.tickCounter = (state.tickCounter + 1) % 8;
  if (state.cueVisible) commands.RepaintCue();
  commands.UpdateCueOverlay();
}

}  // namespace tovra
