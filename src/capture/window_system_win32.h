#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>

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
  // The next capture starts with a new display context and section.
  void ForgetScreen() {
    capture_.reset();
    screen_.Reset();
  }

  std::vector<WindowId> TopLevelWindows() override;
  std::wstring WindowTitle(WindowId window) override;
  bool IsShownUnowned(WindowId window) override;
  bool IsMinimised(WindowId window) override;
  ClientSize ClientSizeOf(WindowId window) override;
  WindowId ForegroundWindow() override;
  std::optional<ScreenRect> ClientRectOnScreen(WindowId window) override;
  bool CaptureScreen(const ScreenRect& area, PixelImage& image) override;
  WindowId PanelWindow() override { return ToWindowId(panel_); }
  bool PanelVisible() override;
  bool PanelMinimised() override;
  ScreenRect PanelWindowRect() override;
  void MovePanel(int32_t left, int32_t top) override;
  void RaisePanel() override;
  ScreenRect WorkArea() override;
  void HoldAnswers(bool hold) override;

 private:
  // What one tick learned of a window; each part is asked at most once.
  struct Answers {
    std::optional<LONG> style;
    std::optional<HWND> owner;
    std::optional<std::optional<RECT>> client;          // GetClientRect; inner none when it failed
    std::optional<std::optional<ScreenRect>> onScreen;  // the client area placed on the screen
  };
  Answers* HeldFor(HWND window);
  LONG StyleOf(HWND window);
  std::optional<RECT> ClientOf(HWND window);

  HWND panel_ = nullptr;
  bool holding_ = false;
  std::map<HWND, Answers> held_;
  std::optional<HWND> heldForeground_;
  std::optional<std::vector<WindowId>> heldWindows_;
  // Kept from tick to tick while the capture keeps its size: a new section
  // each tick costs fresh pages, which is most of an idle tick's work.
  // Declared before the section so that the section, made from it, goes first.
  win32::UniqueMemoryDc screen_;
  std::unique_ptr<win32::DibCanvas> capture_;
  int32_t captureWidth_ = 0, captureHeight_ = 0;
};

}  // namespace tovra
