/*
 * Paints the calibration overlay from the state alone, back to front: the frozen picture, the
 * instruction box with its two lines, then the drag outline on top.
 */
#include "capture/calibration_paint.h"

#include <algorithm>

#include "panel/paint_panel.h"

namespace tovra {

void PaintCalibration(PanelCanvas& canvas, const AppState& state) {
  const PixelImage& picture = state.calibrationImage;
  if (picture.IsValid()) {
    const PanelRect whole{0, 0, picture.width, picture.height};
    canvas.Image(picture.pixels.data(), picture.width, picture.height, whole, whole);
  }
  // The box is at most 920 wide less its margins: a 1280 picture gives 20 to 900, a 640 one 20 to
  // 620.
  const int32_t boxWidth = std::min(picture.width, 920);
  canvas.Fill(PanelRect{20, 20, boxWidth - 20, 85}, 0x161B1B);
  DrawPanelText(canvas, state, L"框选右下角前两行全部 8 格的外沿（包含空格）", PanelRect{35, 25, boxWidth - 35, 52}, 16,
                0xEEF2EE, true, kTextLine);
  DrawPanelText(canvas, state, L"不要包含最下方随机 / 重选 / 皮肤按钮；Esc 取消。",
                PanelRect{35, 52, boxWidth - 35, 80}, 12, 0xB5C1B9, false, kTextLine);
  // The drag may run in any direction, so the corners are sorted: (300, 200) to (100, 400) is
  // drawn as 100, 200, 300, 400.
  if (state.calibrationDragging) {
    const PanelRect drag{std::min(state.dragStartX, state.dragCurrentX), std::min(state.dragStartY, state.dragCurrentY),
                         std::max(state.dragStartX, state.dragCurrentX),
                         std::max(state.dragStartY, state.dragCurrentY)};
    DrawFrameRect(canvas, state, drag, 0x9BD7AD, 2);
  }
}

}  // namespace tovra
