/*
 * Decides whether the cue frame belongs on the game and where, then moves or hides its window to
 * match. UpdateCueOverlay drives it: GatherCueFacts asks the desktop, DecideCue turns facts and
 * state into a placement, and cueVisible records the outcome. The capture tick blanks the ring
 * that CueRingOnScreen gives, so drawing and blanking must keep sharing that calculation.
 */
#include "capture/cue_overlay.h"

#include <cmath>

#include "state/state_rules.h"

namespace tovra {

namespace {

// The reasons to hide the cue that need no question to the desktop.
bool CueRuledOutByState(const AppState& state) {
  return LocalPlayerHasPicked(state.session) || state.cueTarget.IsNone() || state.screenshotTestMode ||
         state.capturePaused || state.panelHiddenByHotkey;
}

}  // namespace

CuePlacement DecideCue(const AppState& state, const CueWindowFacts& f) {
  CuePlacement hidden;
  if (CueRuledOutByState(state)) return hidden;
  // With the panel minimised only a cue that came from a hint stays; either way the cue window has
  // to exist.
  if (f.mainMinimised ? !(state.cueFromHint && f.cueWindowExists) : !f.cueWindowExists) return hidden;
  if (!f.gameWindowExists || !state.statusIsLiveResult || f.gameMinimised || !f.gameForeground || f.clientWidth <= 0 ||
      f.clientHeight <= 0) {
    return hidden;
  }
  const std::optional<CueRing> ring = CueRingOnScreen(
      state, ScreenRect{f.clientLeft, f.clientTop, f.clientLeft + f.clientWidth, f.clientTop + f.clientHeight});
  if (!ring) return hidden;
  return CuePlacement{true, ring->outer.left, ring->outer.top, ring->outer.Width(), ring->outer.Height()};
}

std::optional<CueRing> CueRingOnScreen(const AppState& state, const ScreenRect& client) {
  const int32_t cell = CueCell(state.cueTarget);
  if (cell < 0) return std::nullopt;
  const CellRectangle r = CellRect(client.Width(), client.Height(), cell, state.currentGrid);
  // Rounded once for all four sides: at uiScale 1.5 the margin 10.5 becomes 11, so the frame is 22
  // pixels wider than the cell.
  const int32_t m = static_cast<int32_t>(std::lround(7 * state.uiScale));
  CueRing ring;
  ring.cell = ScreenRect{client.left + r.left, client.top + r.top, client.left + r.right, client.top + r.bottom};
  ring.outer = ScreenRect{ring.cell.left - m, ring.cell.top - m, ring.cell.right + m, ring.cell.bottom + m};
  return ring;
}

CueWindowFacts GatherCueFacts(const AppState& state, CueWindow& cue, WindowSystem& windows) {
  CueWindowFacts f;
  f.cueWindowExists = cue.CueWindowExists();
  f.mainMinimised = cue.MainWindowMinimised();
  // Every question about the game window is a round trip to the window
  // manager; the idle tick, with no cue to place, asks none.
  if (state.gameWindow == 0 || CueRuledOutByState(state)) return f;
  const std::optional<ScreenRect> client = windows.ClientRectOnScreen(state.gameWindow);
  f.gameWindowExists = client.has_value();
  // The false gameWindowExists already makes DecideCue hide the cue, so the remaining questions
  // are skipped.
  if (!client) return f;
  f.gameMinimised = windows.IsMinimised(state.gameWindow);
  f.gameForeground = windows.ForegroundWindow() == state.gameWindow;
  f.clientLeft = client->left;
  f.clientTop = client->top;
  f.clientWidth = client->Width();
  f.clientHeight = client->Height();
  return f;
}

void UpdateCueOverlay(AppState& state, CueWindow& cue, WindowSystem& windows) {
  const CuePlacement place = DecideCue(state, GatherCueFacts(state, cue, windows));
  if (place.show) {
    cue.ShowCueAt(place);
    state.cueVisible = true;
    return;
  }
  if (cue.CueWindowExists()) cue.HideCue();
  state.cueVisible = false;
}

CuePen CuePenFor(int32_t tickCounter, CueTarget cueTarget, double uiScale) {
  // Expects a counter from 0 to 7: the level falls from 255 to 143 at tick 4, then climbs to 227.
  // From 9 on it would overflow its byte.
  const uint32_t b =
      tickCounter <= 3 ? static_cast<uint32_t>(255 - 28 * tickCounter) : static_cast<uint32_t>(28 * tickCounter + 31);
  // A cell pulses in green alone; a button pulses in red, with green at three quarters of it.
  const uint32_t rgb = cueTarget.IsCell() ? (55u << 16) | (b << 8) | 90u : (b << 16) | (((192 * b) / 256) << 8) | 45u;
  return CuePen{rgb, static_cast<int32_t>(std::lround(3 * uiScale))};
}

}  // namespace tovra
