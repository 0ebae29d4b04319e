#pragma once

#include <windows.h>

#include "capture/cue_overlay.h"
#include "state/app_state.h"
#include "win32/window_base.h"

namespace tovra {

// The click-through frame over the game: a hidden, layered, colour-keyed
// pop-up created at start-up and destroyed with its owner object.
class Win32CueWindow final : public CueWindow, public win32::WindowBase<Win32CueWindow> {
 public:
  static void RegisterWindowClass(HINSTANCE instance, HICON icon);
  // Throws std::runtime_error when the window or its transparency cannot be set up.
  Win32CueWindow(HINSTANCE instance, const AppState& state);
  ~Win32CueWindow() override = default;

  void SetMainWindow(HWND main) { main_ = main; }
  // Repaints the frame in the current pulse colour.
  void Repaint();

  bool CueWindowExists() override { return window_ != nullptr; }
  bool MainWindowMinimised() override { return main_ != nullptr && IsIconic(main_) != FALSE; }
  void ShowCueAt(const CuePlacement& place) override;
  void HideCue() override;

 private:
  friend class win32::WindowBase<Win32CueWindow>;
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void Paint();

  const AppState& state_;
  HWND main_ = nullptr;
};

}  // namespace tovra
