#include "capture/calibration.h"

#include <algorithm>
#include <cstdlib>

#include "capture/apply_detection.h"
#include "capture/game_capture.h"
#include "detect/slot_detection.h"
#include "state/state_rules.h"

namespace tovra {
namespace {

// The command card's proportions: the dragged width spans three steps and a
// cell (0.866 of a step), the height one step and a cell (0.945 of a step).
constexpr double kWidthDivisor = 3.866;
constexpr double kHeightDivisor = 1.945;
constexpr double kCellWidthFactor = 0.866;
constexpr double kCellHeightFactor = 0.945;
constexpr int32_t kMinimumDragWidth = 80;
constexpr int32_t kMinimumDragHeight = 40;
constexpr double kHorizontalLimit = 1.001;
constexpr double kVerticalLimit = 1.02;

}  // namespace

void StartCalibration(AppState& state, PanelHost& host, CalibrationHost& calibration, WindowSystem& windows) {
  if (calibration.CalibrationOpen()) return;
  if (state.screenshotTestMode) {
    const ScreenRect work = windows.WorkArea();
    if (state.testScreenshot.width > work.Width() || state.testScreenshot.height > work.Height()) {
      SetStatus(state, host, L"图片大于当前屏幕", L"请先在游戏实时模式校准，或使用较小的截图测试。", false);
      return;
    }
    state.calibrationImage = state.testScreenshot;
    state.calibrationRect =
        ScreenRect{work.left, work.top, work.left + state.testScreenshot.width, work.top + state.testScreenshot.height};
  } else {
    const std::optional<ScreenRect> client = state.gameWindow != 0 && !windows.IsMinimised(state.gameWindow)
                                                 ? GetClientRectOnScreen(windows, state.gameWindow)
                                                 : std::nullopt;
    if (!client) {
      SetStatus(state, host, L"请先打开游戏再校准", L"进入选人界面并选中能量环。", false);
      return;
    }
    state.calibrationRect = *client;
    // The panel must not be part of the frozen picture.
    calibration.HideMainWindow();
    state.calibrationImage = CaptureScreenRect(windows, *client);
  }
  if (!state.calibrationImage.IsValid()) {
    calibration.ShowMainWindowNoActivate();
    return;
  }
  calibration.HideMainWindow();
  state.calibrationDragging = false;
  calibration.OpenCalibrationOverlay();
}

std::optional<GridGeometry> GridFromDrag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                                         int32_t height) {
  const int32_t left = std::min(x0, x1), top = std::min(y0, y1);
  const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  if (dx < kMinimumDragWidth || dy < kMinimumDragHeight || width <= 0 || height <= 0) return std::nullopt;
  GridGeometry g;
  g.originX = static_cast<double>(left) / width;
  g.originY = static_cast<double>(top) / height;
  g.stepX = dx / kWidthDivisor / width;
  g.stepY = dy / kHeightDivisor / height;
  g.cellWidth = kCellWidthFactor * g.stepX;
  g.cellHeight = kCellHeightFactor * g.stepY;
  if (g.originY + 2 * g.stepY + g.cellHeight > kVerticalLimit) return std::nullopt;
  if (g.originX + 3 * g.stepX + g.cellWidth > kHorizontalLimit) return std::nullopt;
  return g;
}

void CalibrationButtonDown(AppState& state, int32_t x, int32_t y) {
  state.dragStartX = state.dragCurrentX = x;
  state.dragStartY = state.dragCurrentY = y;
  state.calibrationDragging = true;
}

void CalibrationMouseMove(AppState& state, CalibrationHost& calibration, int32_t x, int32_t y) {
  if (!state.calibrationDragging) return;
  state.dragCurrentX = x;
  state.dragCurrentY = y;
  calibration.RepaintCalibration();
}

void FinishCalibration(AppState& state, PanelHost& host, CalibrationHost& calibration, int32_t x, int32_t y) {
  state.calibrationDragging = false;
  state.dragCurrentX = x;
  state.dragCurrentY = y;
  const std::optional<GridGeometry> grid = GridFromDrag(state.dragStartX, state.dragStartY, x, y,
                                                        state.calibrationImage.width, state.calibrationImage.height);
  if (!grid) {
    SetStatus(state, host, L"校准范围无效", L"请框选右下角前两行全部 8 格（含空格），不要包含最下面功能按钮。", false);
    calibration.CloseCalibrationOverlay();
    return;
  }
  state.currentGrid = *grid;
  if (!state.screenshotTestMode) calibration.SaveGrid(*grid);
  // The next live frame is judged afresh with the new grid.
  state.lastFrameHash = 0;
  state.sameFrameCount = 0;
  calibration.CloseCalibrationOverlay();
  if (state.screenshotTestMode) {
    ApplyDetectionResult(state, host, DetectSlots(state.testScreenshot, state.currentGrid), L"截图校准");
  }
}

void CalibrationClosed(AppState& state, CalibrationHost& calibration) {
  state.calibrationDragging = false;
  state.calibrationImage = PixelImage{};  // a whole client area of pixels
  calibration.ShowMainWindowNoActivate();
}

}  // namespace tovra
