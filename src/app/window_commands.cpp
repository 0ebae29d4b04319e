/*
 * Carries out window-level commands: minimising, resizing, global hotkeys and the tray icon. Each
 * updates AppState first and then asks the host to act on the window. The cue is hidden together
 * with the panel, and panelHiddenByHotkey holds the user's show or hide choice between calls.
 */
#include "app/window_commands.h"

#include "app/panel_window_rules.h"
#include "capture/apply_detection.h"
#include "capture/game_capture.h"
#include "detect/slot_detection.h"
#include "panel/panel_layout.h"
#include "state/state_rules.h"

namespace tovra {
namespace {

// The platform's mouse message numbers, as the tray callback carries them.
constexpr uint32_t kLeftButtonUp = 0x0202;
constexpr uint32_t kLeftButtonDoubleClick = 0x0203;
constexpr uint32_t kRightButtonUp = 0x0205;
constexpr uint32_t kContextMenu = 0x007B;

}  // namespace

void MinimisePanel(AppState& state, PanelCommands& commands) {
  state.menuOpen = false;
  HideCue(state, commands);
  commands.MinimiseMainWindow();
}

void PanelSized(AppState& state, PanelHost& host, bool minimised, int32_t clientWidth, int32_t clientHeight) {
  // Returns before the scales are computed, so a minimised window's size never becomes the user's
  // scale.
  if (minimised) {
    HideCue(state, host);
    return;
  }
  // Size changes that do not come from the user's drag leave the scales alone.
  if (!state.userResizing) return;
  const PanelScales s = ScalesForClientSize(clientWidth, clientHeight, PanelLogicalHeight(state), state.uiScale);
  state.panelWidthScale = s.width;
  state.panelHeightScale = s.height;
  host.LayoutPanelControls();
  host.Repaint();
}

void ShowPanel(AppState& state, PanelCommands& commands) {
  // Without this reset, the next F8 would show the visible panel instead of hiding it.
  state.panelHiddenByHotkey = false;
  commands.RestoreAndActivateMainWindow();
  commands.RefitPanel();
}

void HandleHotkey(AppState& state, PanelCommands& commands, int32_t id) {
  switch (id) {
    case kHotkeyToggle:
      // Flipped before the calibration check, so a press during calibration is remembered even
      // though no window changes yet.
      state.panelHiddenByHotkey = !state.panelHiddenByHotkey;
      // The overlay has the screen; the panel follows the choice when it closes.
      if (state.calibrationStarting || commands.CalibrationOpen()) break;
      if (state.panelHiddenByHotkey) {
        commands.HideMainWindow();
        HideCue(state, commands);
      } else {
        commands.ShowMainWindowNoActivate();
        commands.UpdateCueOverlay();
      }
      break;
    case kHotkeyCapture:
      if (state.screenshotTestMode) {
        // Test mode scans the stored screenshot again with the current grid instead of capturing
        // the game.
        ApplyDetectionResult(state, commands, DetectSlots(state.testScreenshot, state.currentGrid), L"截图重扫");
      } else {
        // Asking for a capture also ends a pause.
        state.capturePaused = false;
        CaptureTick(state, commands, commands.Windows(), true);
      }
      break;
    case kHotkeyCalibrate:
      commands.StartCalibration();
      break;
    default:
      break;
  }
}

TrayAction TrayActionFor(uint32_t mouseMessage) {
  switch (mouseMessage) {
    case kLeftButtonUp:
    case kLeftButtonDoubleClick:
      return TrayAction::kShowPanel;
    case kRightButtonUp:
    case kContextMenu:
      return TrayAction::kMenu;
    default:
      return TrayAction::kNone;
  }
}

// A value other than the two items does nothing.
void RunTrayMenuChoice(AppState& state, PanelCommands& commands, int32_t chosen) {
  if (chosen == kTrayMenuExit) {
    commands.ClosePanel();
  } else if (chosen == kTrayMenuShow) {
    ShowPanel(state, commands);
  }
}

}  // namespace tovra
