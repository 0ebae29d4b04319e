#pragma once

#include <cstdint>

#include "panel/paint_panel.h"

namespace tovra {

// What PaintPanel would draw at tick now, as one number: every drawing call
// with all of its arguments, text and pixels included, in order. Two paints
// with the same fingerprint put the same pixels on the screen, so a repaint
// whose fingerprint matches the panel as last painted can be left out. The
// periodic refresh of an idle panel is the case this is for: a full paint
// costs a font per text run, which a repaint of the same face does not need.
// With paint given, the panel is painted on it in the same pass, so a paint
// that records its fingerprint runs the painting rules once.
uint64_t PanelPaintFingerprint(AppState& state, uint64_t now, const PanelSurface& surface, PanelPaintCache& cache,
                               PanelCanvas* paint = nullptr);

}  // namespace tovra
