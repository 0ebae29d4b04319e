#pragma once

#include "panel/panel_canvas.h"
#include "state/app_state.h"

namespace tovra {

// The overlay's face in picture pixels: the frozen picture at 1:1, the
// instruction box and, while dragging, the outline of the drag.
void PaintCalibration(PanelCanvas& canvas, const AppState& state);

}  // namespace tovra
