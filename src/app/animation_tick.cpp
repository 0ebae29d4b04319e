#include "app/animation_tick.h"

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
    // x 18 + 95a to 96 + 95a; y 190-193 (team 0) or 479-482 (team 1).
    strips.push_back(
        ScaleRect(state, PanelRect{18 + 95 * column, team == 0 ? 190 : 479, 96 + 95 * column, team == 0 ? 193 : 482}));
  }
  return strips;
}

}  // namespace tovra
