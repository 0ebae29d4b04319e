#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/screen_rect.h"
#include "detect/pixel_image.h"

namespace tovra {

struct TopLevelWindow {
  WindowId id = 0;
  bool visible = false;
  bool owned = false;
  std::wstring title;  // at most 255 characters
};

struct ClientSize {
  int32_t width = 0;
  int32_t height = 0;
};

// What the capture and cue rules ask of the desktop: the other programs'
// windows, the screen's pixels and our own main window. Every query may find
// a window gone; the answers then say so instead of failing.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Every top-level window, topmost first.
  virtual std::vector<TopLevelWindow> TopLevelWindows() = 0;
  virtual bool IsMinimised(WindowId window) = 0;
  virtual ClientSize ClientSizeOf(WindowId window) = 0;
  virtual WindowId ForegroundWindow() = 0;
  // The client area in screen coordinates, whatever its size; none when the
  // window is gone.
  virtual std::optional<ScreenRect> ClientRectOnScreen(WindowId window) = 0;
  // A copy of the screen, layered windows included; the empty image on failure.
  virtual PixelImage CaptureScreen(const ScreenRect& area) = 0;

  // Our main window.
  virtual bool PanelVisible() = 0;
  virtual bool PanelMinimised() = 0;
  virtual ScreenRect PanelWindowRect() = 0;
  // Moves it, keeping its size, topmost and without activating it.
  virtual void MovePanel(int32_t left, int32_t top) = 0;

  // The primary monitor's work area.
  virtual ScreenRect WorkArea() = 0;
};

}  // namespace tovra
