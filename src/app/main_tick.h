#pragma once

#include <cstdint>

#include "state/app_state.h"
#include "state/panel_host.h"
#include "state/state_rules.h"
#include <functional>

namespace tovra {

// How often the main tick runs: fast enough that a click's cue and a new
// capture feel immediate, slow enough that an idle panel costs nothing.
inline constexpr uint32_t kMainTickMs = 150;

// The log part of the 150 ms tick: copy the monitor's session when it moved,
// and react to a new game, start or local user, to the local pick and to a
// complete lineup. Returns whether a new session was taken. takeSnapshot is
// the log monitor's TakeSnapshot.
using SessionSnapshot = std::function<bool(GameSession& displayed, int32_t& sessionGeneration)>;
bool MainTickLogSteps(AppState& state, const SessionSnapshot& takeSnapshot, PanelHost& host);

class PanelCommands;

// The 150 ms tick: the log steps, the room step, then (unless calibration is
// open) the capture, the cue's pulse and its placement.
void MainTick(AppState& state, const SessionSnapshot& takeSnapshot, PanelCommands& commands);

}  // namespace tovra
