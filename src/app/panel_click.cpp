/*
 * Decides what a left click on the panel does, testing areas in a fixed order: title bar, open
 * menu, teammates' rows, then the local row. The first area that takes the click ends the search.
 * Results go into AppState, and the window is reached only through PanelCommands. Fixed areas are
 * given in logical units and scaled before the test.
 */
#include "app/panel_click.h"

#include "app/main_tick.h"
#include "app/teammates.h"
#include "capture/game_capture.h"
#include "app/display_settings.h"
#include "panel/panel_layout.h"
#include "state/state_rules.h"

namespace tovra {
namespace {

// Right and bottom are outside, so neighbouring areas never share a pixel.
bool Inside(const PanelRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool Hit(const AppState& state, const PanelRect& logical, int32_t x, int32_t y) {
  return Inside(ScaleRect(state, logical), x, y);
}

void RunMenuItem(AppState& state, PanelCommands& commands, int item) {
  switch (item) {
    case 0:
      commands.OpenTestScreenshotDialog();
      break;
    case 1:
      commands.StartCalibration();
      break;
    case 2:
      if (state.screenshotTestMode) {
        state.screenshotTestMode = false;
        state.testScreenshot = PixelImage{};
        // The default grid is set before the reload so that saved settings can replace it, and the
        // remains of test mode are cleared before the forced capture.
        state.currentGrid = kDefaultGrid;
        commands.ReloadSettings();
        state.capturePaused = false;
        state.lastFrameHash = 0;
        state.sameFrameCount = 0;
        CaptureTick(state, commands, commands.Windows(), true);
      } else if (state.capturePaused) {
        state.capturePaused = false;
        CaptureTick(state, commands, commands.Windows(), true);
      } else {
        state.capturePaused = true;
        HideCue(state, commands);
        SetStatus(state, commands, L"监听已暂停 · 保留上次结果", L"点击菜单中的“恢复实时”继续。", false);
      }
      commands.Repaint();
      break;
    case 3:
      commands.MinimisePanel();
      break;
    case 4:
      // False means no path was saved, and the current session stays as it is.
      if (commands.ChangePlatformPath()) {
        state.session = GameSession{};
        state.session.statusText = kStatusReadingLogs;
        ClearCue(state, commands);
        commands.RefitPanel();
      }
      break;
    case 6:
      commands.OpenRoomDialog();
      break;
    default:
      break;  // 5 is a label only
  }
}

}  // namespace

void HandlePanelClick(AppState& state, PanelCommands& commands, int32_t x, int32_t y) {
  if (Hit(state, PanelRect{1072, 0, 1120, 40}, x, y)) {
    commands.ClosePanel();
    return;
  }
  if (Hit(state, PanelRect{1022, 0, 1072, 40}, x, y)) {
    commands.MinimisePanel();
    return;
  }
  if (Hit(state, PanelRect{974, 5, 1022, 35}, x, y)) {
    state.menuOpen = !state.menuOpen;
    commands.RefitPanel();
    return;
  }
  if (state.menuOpen) {
    for (int item = 0; item < 7; ++item) {
      // Items are 29 units high and 31 apart: item 2 covers y 104 to 133, and the gap up to 135
      // belongs to none.
      if (Hit(state, PanelRect{912, 42 + 31 * item, 1106, 71 + 31 * item}, x, y)) {
        state.menuOpen = false;
        commands.RefitPanel();
        RunMenuItem(state, commands, item);
        return;
      }
    }
    // There is no return here: a click beside the menu closes it and still acts on what lies under
    // it.
    state.menuOpen = false;
    commands.RefitPanel();
  }
  if (LocalPlayerHasPicked(state.session)) return;
  if (state.roomSnapshot.connected && !state.screenshotTestMode && HandleTeammateClick(state, commands, x, y)) return;
  const int32_t row = LocalRowIndex(state);
  if (RowDimmedByPairing(state, row)) return;
  // Cleared before the search, so even a click that hits no choice drops the hint mark.
  state.cueFromHint = false;
  CueTarget target;
  bool found = false;
  const struct {
    int32_t k;
    CueTarget target;
    bool shown;
  } buttons[] = {{0, CueTarget::Random(), true},
                 {1, CueTarget::Reroll(), state.showRerollRow},
                 {2, CueTarget::Skin(), state.showSkinRow}};
  for (const auto& b : buttons) {
    if (b.shown && Inside(ButtonRect(state, row, b.k), x, y)) {
      target = b.target;
      found = true;
      break;
    }
  }
  if (!found) {
    for (const SlotImage& slot : state.currentDetection.slots) {
      if (Inside(LocalCandidateRect(state, slot.slot), x, y)) {
        target = CueTarget::Cell(slot.slot);
        state.cueSelectedAt = commands.Now();
        found = true;
        break;
      }
    }
  }
  if (!found) return;
  // Choosing the current target again clears it.
  state.cueTarget = state.cueTarget == target ? CueTarget::None() : target;
  commands.Repaint();
  commands.UpdateCueOverlay();
}

}  // namespace tovra
