#include "app/animation_tick.h"

#include "panel/panel_layout.h"
#include "panel/room_view.h"

namespace tovra {

std::vector<PanelRect> AnimationTickStrips(const AppState& state, bool mainMinimised) {
  std::vector<PanelRect> strips;
  if (!state.animationsEnabled || state.panelHiddenByHotkey || mainMinimised) return strips;
  for (const SessionPlayer& player : state.session.players) {
    if (FocusedCandidateFor(state, player) == nullptr) continue;
    const int32_t team = player.team == 0 ? 0 : 1;
    const int32_t column = team == 0 ? player.slot - 1 : player.slot - 7;
    if (column < 0 || column > 4) continue;
    // The same bar the paint draws, so the strip redrawn is the one that moves.
    strips.push_back(ScaleRect(state, LineupBarLogical(team, column)));
  }
  return strips;
}

}  // namespace tovra
