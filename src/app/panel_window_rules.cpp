/*
 * Converts between the panel's logical units and device pixels, and sorts a point into frame part,
 * caption or client. A pixel length is the logical length times the axis scale times the UI scale,
 * rounded. No state is kept, so callers pass the current scales each time.
 */
#include "app/panel_window_rules.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tovra {

namespace {

// Holds a scale within 0.55 to 2.0: 560 px over a base of 1120 gives 0.55, not 0.5.
double ClampScale(double r) {
  return r < 0.55 ? 0.55 : std::min(2.0, r);
}

// Keeps a divisor from being zero or negative when a small length rounds down.
int32_t AtLeastOne(int32_t d) {
  return d < 2 ? 1 : d;
}

// Left and top edges count as inside, right and bottom as outside.
bool InLogicalRect(int32_t x, int32_t y, double ws, double hs, double ui, int l, int t, int r, int b) {
  return x >= RoundHalfAway(l * ws * ui) && x < RoundHalfAway(r * ws * ui) && y >= RoundHalfAway(t * hs * ui) &&
         y < RoundHalfAway(b * hs * ui);
}

}  // namespace

PanelScales ScalesForClientSize(int32_t clientWidth, int32_t clientHeight, int32_t logicalHeight, double uiScale) {
  PanelScales s;
  s.width = ClampScale(static_cast<double>(clientWidth) / AtLeastOne(RoundHalfAway(uiScale * 1120)));
  s.height = ClampScale(static_cast<double>(clientHeight) / AtLeastOne(RoundHalfAway(logicalHeight * uiScale)));
  return s;
}

// For 650 logical units and a 560 px work area, 520 px remain after the margin, so the scale
// becomes 0.8. The 0.55 floor wins over fitting.
double FitHeightScale(double heightScale, int32_t logicalHeight, double uiScale, int32_t workHeight) {
  const int32_t available = workHeight - RoundHalfAway(40 * uiScale);
  if (RoundHalfAway(heightScale * logicalHeight * uiScale) <= available) return heightScale;
  return std::max(0.55, static_cast<double>(available) / AtLeastOne(RoundHalfAway(uiScale * logicalHeight)));
}

// Corners are tested before edges, since a corner pixel also passes both edge tests.
PanelHit PanelHitTest(int32_t x, int32_t y, int32_t w, int32_t h, double ws, double hs, double ui) {
  const int32_t b = RoundHalfAway(4 * ui);
  if (x < b && y < b) return PanelHit::kTopLeft;
  if (y < b && x >= w - b) return PanelHit::kTopRight;
  if (x < b && y >= h - b) return PanelHit::kBottomLeft;
  if (x >= w - b && y >= h - b) return PanelHit::kBottomRight;
  if (x < b) return PanelHit::kLeft;
  if (x >= w - b) return PanelHit::kRight;
  if (y < b) return PanelHit::kTop;
  if (y >= h - b) return PanelHit::kBottom;
  // Both areas lie inside the caption strip, so they must be tested before it.
  if (InLogicalRect(x, y, ws, hs, ui, 530, 7, 652, 35) || InLogicalRect(x, y, ws, hs, ui, 656, 7, 778, 35)) {
    return PanelHit::kClient;
  }
  if (y < RoundHalfAway(hs * 40 * ui) && x < RoundHalfAway(ws * 965 * ui)) return PanelHit::kCaption;
  return PanelHit::kClient;
}

PixelSize PanelWindowSize(double ws, double hs, int32_t logicalHeight, double ui) {
  return {RoundHalfAway(ws * 1120 * ui), RoundHalfAway(logicalHeight * hs * ui)};
}

PixelSize PanelMinimumTrackSize(int32_t logicalHeight, double ui) {
  return {RoundHalfAway(760 * ui), RoundHalfAway(std::max(0.55 * logicalHeight, 150.0) * ui)};
}

std::wstring CandidateTooltipText(const AppState& state, uint64_t toolId) {
  for (const SlotImage& slot : state.currentDetection.slots) {
    if (static_cast<uint64_t>(slot.slot) + 1 != toolId) continue;
    return L"候选槽位 " + std::to_wstring(toolId) + L"\n使用游戏原始截图，不做图库匹配。点击只显示位置提示框。";
  }
  return std::wstring();
}

}  // namespace tovra
