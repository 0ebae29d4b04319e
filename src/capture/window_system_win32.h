#pragma once

#include <windows.h>

#include <memory>

#include "capture/window_system.h"
#include "win32/gdi_handles.h"

namespace tovra {

inline HWND ToHwnd(WindowId id) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}
inline WindowId ToWindowId(HWND window) {
  return static_cast<WindowId>(reinterpret_cast<uintptr_t>(window));
}

// The desktop through user32 and gdi32. The panel is set once the main window exists.
class Win32WindowSystem final : public WindowSystem {
 public:
  void SetPanel(HWND panel) { panel_ = panel; }

  std::vector<TopLevelWindow> TopLevelWindows() override;
  bool IsMinimised(WindowId window) override;
  ClientSize ClientSizeOf(WindowId window) override;
  WindowId ForegroundWindow() override;
  std::optional<ScreenRect> ClientRectOnScreen(WindowId window) override;
  PixelImage CaptureScreen(const ScreenRect& area) override;
  bool PanelVisible() override;
  bool PanelMinimised() override;
  ScreenRect PanelWindowRect() override;
  void MovePanel(int32_t left, int32_t top) override;
  ScreenRect WorkArea() override;

 private:
  HWND panel_ = nullptr;
  // Kept from tick to tick while the capture keeps its size: a new section
  // each tick costs fresh pages, which is most of an idle tick's work.
  std::unique_ptr<win32::DibCanvas> capture_;
  int32_t captureWidth_ = 0, captureHeight_ = 0;
};

}  // namespace tovra
