#pragma once

#include <cstdint>
#include <optional>

#include "capture/window_system.h"
#include "state/app_state.h"

namespace tovra {

// What the cue decision needs to know about the windows right now.
struct CueWindowFacts {
  bool cueWindowExists = false;
  bool mainMinimised = false;
  bool gameWindowExists = false;
  bool gameMinimised = false;
  bool gameForeground = false;
  int32_t clientLeft = 0;  // the game's client area on the screen
  int32_t clientTop = 0;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
};

struct CuePlacement {
  bool show = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Where the cue's frame lies on the screen: the margin of round(7 x uiScale)
// pixels around the marked cell, between `outer` and `cell`.
struct CueRing {
  ScreenRect outer;
  ScreenRect cell;
};

// None when the target marks no cell.
std::optional<CueRing> CueRingOnScreen(const AppState& state, const ScreenRect& client);

// Whether the cue is shown and where; the caller shows, moves or hides the
// window and sets cueVisible accordingly.
CuePlacement DecideCue(const AppState& state, const CueWindowFacts& facts);

struct CuePen {
  uint32_t rgb = 0;  // 0xRRGGBB
  int32_t width = 0;
};

// The cue window itself, created at start-up and only shown and hidden.
class CueWindow {
 public:
  virtual ~CueWindow() = default;
  virtual bool CueWindowExists() = 0;
  virtual bool MainWindowMinimised() = 0;
  // Topmost, shown, not activated, at the placement; repainted with its
  // background erased.
  virtual void ShowCueAt(const CuePlacement& place) = 0;
  virtual void HideCue() = 0;
};

// What the cue decision sees of the windows right now.
CueWindowFacts GatherCueFacts(const AppState& state, CueWindow& cue, WindowSystem& windows);

// Shows, moves or hides the cue window, and keeps cueVisible in step.
void UpdateCueOverlay(AppState& state, CueWindow& cue, WindowSystem& windows);

// The pulsing frame: green family for a candidate, orange for a button.
CuePen CuePenFor(int32_t tickCounter, CueTarget cueTarget, double uiScale);

}  // namespace tovra
