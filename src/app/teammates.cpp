#include "app/teammates.h"

namespace tovra {

// Nothing of the room reaches the panel yet: the client does not publish its
// state nor read the members, so there is nothing to step and no row to hit.
void RoomTimerStep(AppState&, PanelCommands&) {}

bool HandleTeammateClick(AppState&, PanelCommands&, int32_t, int32_t) {
  return false;
}

}  // namespace tovra
