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
// Waits of the host's screen period (50 ms on the desktop) for a hide to reach the screen.
constexpr int32_t kMaxScreenWaits = 20;

// The panel comes back as the player left it: one hidden with F8 stays hidden
// until F8 shows it.
void BringPanelBack(const AppState& state, CalibrationHost& calibration) {
  if (!state.panelHiddenByHotkey) calibration.ShowMainWindowNoActivate();
}

}  // namespace

void StartCalibration(AppState& state, PanelHost& host, CalibrationHost& calibration, WindowSystem& windows) {
  if (state.calibrationStarting || calibration.CalibrationOpen()) return;
  state.menuOpen = false;
  if (state.screenshotTestMode) {
    const ScreenRect work = windows.WorkArea();
    if (state.testScreenshot.width > work.Width() || state.testScreenshot.height > work.Height()) {
      SetStatus(state, host, L"图片大于当前屏幕", L"请先在游戏实时模式校准，或使用较小的截图测试。", false);
      return;
    }
    state.calibrationImage = state.testScreenshot;
    state.calibrationRect =
        ScreenRect{work.left, work.top, work.left + state.testScreenshot.width, work.top + state.testScreenshot.height};
    calibration.HideMainWindow();
    state.calibrationDragging = false;
    calibration.OpenCalibrationOverlay();
    return;
  }
  const std::optional<ScreenRect> client = state.gameWindow != 0 && !windows.IsMinimised(state.gameWindow)
                                               ? GetClientRectOnScreen(windows, state.gameWindow)
                                               : std::nullopt;
  if (!client) {
    SetStatus(state, host, L"请先打开游戏再校准", L"进入选人界面并选中能量环。", false);
    return;
  }
  state.calibrationRect = *client;
  // What the screen shows where the panel stands over the game, to tell
  // when the hide has reached the screen: a window hidden is not gone from
  // it at once (the compositor, or under Wine the game's own process, has to
  // draw what was under it), and the frozen picture must not show our panel.
  state.calibrationPanelArea = ScreenRect{};
  state.calibrationPanelPixels = PixelImage{};
  if (windows.PanelVisible() && !windows.PanelMinimised()) {
    const ScreenRect panel = windows.PanelWindowRect();
    const ScreenRect over{std::max(panel.left, client->left), std::max(panel.top, client->top),
                          std::min(panel.right, client->right), std::min(panel.bottom, client->bottom)};
    if (over.Width() > 0 && over.Height() > 0 && CaptureScreenRect(windows, over, state.calibrationPanelPixels)) {
      state.calibrationPanelArea = over;
    }
  }
  calibration.HideMainWindow();
  HideCue(state, host);
  state.calibrationStarting = true;
  state.calibrationScreenWaits = 0;
  calibration.WaitForScreen();
}

bool StillShowsPanel(const PixelImage& panelPixels, const ScreenRect& panelArea, const PixelImage& frozen,
                     const ScreenRect& frozenAt) {
  if (!panelPixels.IsValid() || !frozen.IsValid()) return false;
  // Every fourth pixel each way is plenty: the panel and a game differ almost everywhere.
  int64_t same = 0, total = 0;
  for (int32_t y = 0; y < panelArea.Height(); y += 4) {
    const int32_t fy = panelArea.top + y - frozenAt.top;
    if (fy < 0 || fy >= frozen.height || y >= panelPixels.height) continue;
    for (int32_t x = 0; x < panelArea.Width(); x += 4) {
      const int32_t fx = panelArea.left + x - frozenAt.left;
      if (fx < 0 || fx >= frozen.width || x >= panelPixels.width) continue;
      ++total;
      const uint32_t a = panelPixels.pixels[static_cast<size_t>(y) * panelPixels.width + x];
      const uint32_t b = frozen.pixels[static_cast<size_t>(fy) * frozen.width + fx];
      if (((a ^ b) & 0xFFFFFF) == 0) ++same;
    }
  }
  return total > 0 && same * 2 > total;
}

void ContinueCalibration(AppState& state, CalibrationHost& calibration, WindowSystem& windows) {
  if (!state.calibrationStarting) return;
  // A hotkey may have shown the panel meanwhile.
  calibration.HideMainWindow();
  PixelImage frozen = CaptureScreenRect(windows, state.calibrationRect);
  if (!frozen.IsValid()) {
    state.calibrationStarting = false;
    state.calibrationPanelPixels = PixelImage{};
    BringPanelBack(state, calibration);
    return;
  }
  if (state.calibrationScreenWaits < kMaxScreenWaits &&
      StillShowsPanel(state.calibrationPanelPixels, state.calibrationPanelArea, frozen, state.calibrationRect)) {
    ++state.calibrationScreenWaits;
    calibration.WaitForScreen();
    return;
  }
  // After the last wait the picture is taken as it is: a slow screen must not
  // keep the player from calibrating at all.
  state.calibrationStarting = false;
  state.calibrationPanelPixels = PixelImage{};
  state.calibrationImage = std::move(frozen);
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
  // The game comes (back) to the front as the overlay goes and may stack
  // itself over the panel (kPanelRaiseTicks), so the next ticks raise the
  // panel whoever is in front: the game may not be in front yet.
  state.gameInFront = false;
  state.panelRaisesLeft = kPanelRaiseTicks;
  state.calibrationImage = PixelImage{};  // a whole client area of pixels
  BringPanelBack(state, calibration);
}

}  // namespace tovra
