#pragma once

#include <cstdint>
#include <string>

#include "state/app_state.h"
#include "detect/pixel_image.h"
#include "detect/slot_detection.h"
#include "panel/panel_canvas.h"
#include "panel/panel_layout.h"

namespace tovra {

// What the panel paints on that is not program state.
struct PanelSurface {
  int32_t width = 0;  // client size in pixels
  int32_t height = 0;
  // The two check box child controls; a missing one is drawn by the panel.
  bool rerollCheckboxControl = true;
  bool skinCheckboxControl = true;
};

// Kept by the caller for the life of the process: the decoded logo.
struct PanelPaintCache {
  PixelImage logo;
};

inline constexpr uint32_t kColourBackground = 0x161B1B;
inline constexpr uint32_t kColourBrightText = 0xEEF2EE;
inline constexpr uint32_t kColourDimText = 0xB5C1B9;
inline constexpr uint32_t kColourConnected = 0x9BD7AD;
inline constexpr uint32_t kColourCellFill = 0x1F2525;
inline constexpr uint32_t kColourCellFillHighlight = 0x2B3E31;
inline constexpr uint32_t kColourCellFrame = 0x3C4942;
inline constexpr uint32_t kColourRule = 0x414F44;
inline constexpr uint32_t kColourPairBand1 = 0x1D2F30;
inline constexpr uint32_t kColourPairBandOther = 0x2A2932;
inline constexpr uint32_t kColourPairFrame1 = 0x40D3DD;
inline constexpr uint32_t kColourPairFrameOther = 0xDC84F5;
inline constexpr uint32_t kColourStatusHighlight = 0xF6CC75;
inline constexpr uint32_t kColourMenuFrame = 0x5A6B5E;

// Player colour by color value; anything outside 0-11 gets the dim text colour.
uint32_t PlayerColour(int32_t color);

// The whole panel face. now is the tick count in milliseconds. Reads state,
// except for the portrait file cache; decodes the embedded logo into cache
// at the first paint without a valid one.
void PaintPanel(PanelCanvas& canvas, AppState& state, uint64_t now, const PanelSurface& surface,
                PanelPaintCache& cache);

// The right status line as painted at tick now, and its colour.
std::wstring RightStatusText(const AppState& state, uint64_t now, uint32_t* colour);

void PaintTeamLineup(PanelCanvas& canvas, AppState& state, uint64_t now, int32_t team, int32_t top);

// What a cell shows when it has no image: a dash where a candidate is
// missing, a question mark on a command-card button without its picture.
enum class EmptyCellGlyph { kDash, kQuestionMark };
// image may be nullptr; an image without pixels counts as none.
void DrawImageCell(PanelCanvas& canvas, const AppState& state, const PanelRect& rect, const SlotImage* image,
                   bool highlighted, EmptyCellGlyph glyph);
void DrawImageCell(PanelCanvas& canvas, const AppState& state, const PanelRect& rect, const PixelImage* image,
                   bool highlighted, EmptyCellGlyph glyph);
// size is in logical points, scaled here.
void DrawPanelText(PanelCanvas& canvas, const AppState& state, const std::wstring& text, const PanelRect& rect,
                   double size, uint32_t rgb, bool bold, uint32_t flags);
void DrawFrameRect(PanelCanvas& canvas, const AppState& state, const PanelRect& rect, uint32_t rgb, double width);

// Single line, vertically centred, ellipsis: the default for panel texts.
inline constexpr uint32_t kTextLine = kTextSingleLine | kTextVCenter | kTextEndEllipsis | kTextNoPrefix;

}  // namespace tovra
