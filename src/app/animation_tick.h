#pragma once

#include <vector>

#include "state/app_state.h"
#include "panel/panel_layout.h"

namespace tovra {

// The colour bars' frame period, about 30 frames a second.
inline constexpr uint32_t kAnimationTickMs = 33;

// The colour-bar strips the 33 ms tick redraws, in pixels: one under every
// lineup player with a focused candidate. Empty when animations are off, the
// panel is hidden or minimised, or nobody has a focused candidate.
std::vector<PanelRect> AnimationTickStrips(const AppState& state, bool mainMinimised);

}  // namespace tovra
