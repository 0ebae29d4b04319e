#pragma once

#include <cstdint>
#include <string>

#include "common/rounding.h"
#include "state/app_state.h"

namespace tovra {

// Window-frame arithmetic of the panel, kept apart from the window procedure
// so it can be tested without a window.

struct PanelScales {
  double width = 1.0;
  double height = 1.0;
};

// The scales after the user dragged the border to a client size.
PanelScales ScalesForClientSize(int32_t clientWidth, int32_t clientHeight, int32_t logicalHeight, double uiScale);

// The height scale after a re-fit to a work area of workHeight pixels.
double FitHeightScale(double heightScale, int32_t logicalHeight, double uiScale, int32_t workHeight);

enum class PanelHit { kClient, kCaption, kLeft, kRight, kTop, kBottom, kTopLeft, kTopRight, kBottomLeft, kBottomRight };

PanelHit PanelHitTest(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight, double widthScale,
                      double heightScale, double uiScale);

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
};
PixelSize PanelWindowSize(double widthScale, double heightScale, int32_t logicalHeight, double uiScale);
PixelSize PanelMinimumTrackSize(int32_t logicalHeight, double uiScale);

// The tooltip over a local candidate cell; tool ids are slot + 1. Empty when
// no candidate holds that slot any more, so a stale tip shows nothing.
std::wstring CandidateTooltipText(const AppState& state, uint64_t toolId);

}  // namespace tovra
