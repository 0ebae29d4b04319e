#pragma once

#include <cstdint>
#include <optional>

#include "capture/window_system.h"
#include "detect/grid_geometry.h"
#include "state/app_state.h"
#include "state/panel_host.h"

namespace tovra {

// The overlay window and the rest of the shell, as calibration needs them.
class CalibrationHost {
 public:
  virtual ~CalibrationHost() = default;
  virtual bool CalibrationOpen() = 0;
  virtual void HideMainWindow() = 0;
  virtual void ShowMainWindowNoActivate() = 0;
  // Creates the overlay at calibrationRect's left and top with the picture's
  // size, shows it in front with the keyboard focus.
  virtual void OpenCalibrationOverlay() = 0;
  // Destroying the overlay comes back through CalibrationClosed.
  virtual void CloseCalibrationOverlay() = 0;
  // Calls ContinueCalibration once the screen has had a moment to show what
  // changed (a frame or a few).
  virtual void WaitForScreen() = 0;
  virtual void SaveGrid(const GridGeometry& grid) = 0;
  virtual void RepaintCalibration() = 0;
};

// Opens the overlay over the test screenshot at once. Live, it hides our
// windows and waits for the screen; ContinueCalibration then freezes the
// game's client area. A status says why when it cannot start.
void StartCalibration(AppState& state, PanelHost& host, CalibrationHost& calibration, WindowSystem& windows);
// After a wait: freezes the client area and opens the overlay, or waits once
// more while the screen still shows the panel where it stood (up to a bound).
void ContinueCalibration(AppState& state, CalibrationHost& calibration, WindowSystem& windows);
// True when more than half of the panel's pixels, as seen before it hid, are
// still there in the frozen picture at frozenAt.
bool StillShowsPanel(const PixelImage& panelPixels, const ScreenRect& panelArea, const PixelImage& frozen,
                     const ScreenRect& frozenAt);

// The grid for a drag from (x0, y0) to (x1, y1) on a W x H picture; none when
// the drag is smaller than 80 x 40 or the grid would leave the picture.
std::optional<GridGeometry> GridFromDrag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int32_t height);

// The overlay's mouse, in its client (= picture) pixels.
void CalibrationButtonDown(AppState& state, int32_t x, int32_t y);
void CalibrationMouseMove(AppState& state, CalibrationHost& calibration, int32_t x, int32_t y);
// Button up while dragging: accept or reject the rectangle; the overlay closes either way.
void FinishCalibration(AppState& state, PanelHost& host, CalibrationHost& calibration, int32_t x, int32_t y);
// The overlay is gone (finished, rejected or Esc).
void CalibrationClosed(AppState& state, CalibrationHost& calibration);

}  // namespace tovra
