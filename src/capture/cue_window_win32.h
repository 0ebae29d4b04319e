#pragma once

#include <windows.h>

#include "capture/cue_overlay.h"
#include "state/app_state.h"

namespace tovra {

// The click-through frame over the game: a hidden, layered, colour-keyed
// pop-up created at start-up and destroyed with its owner object.
class Win32CueWindow final : public CueWindow {
 public:
  static void RegisterWindowClass(HINSTANCE instance, HICON icon);
  // Throws std::runtime_error when the window or its transparency cannot be set up.
  Win32CueWindow(HINSTANCE instance, const AppState& state);
  ~Win32CueWindow() override;
  Win32CueWindow(const Win32CueWindow&) = delete;
  Win32CueWindow& operator=(const Win32CueWindow&) = delete;

  void SetMainWindow(HWND main) { main_ = main; }
  // Repaints the frame in the current pulse colour.
  void Repaint();

  bool CueWindowExists() override { return window_ != nullptr; }
  bool MainWindowMinimised() override { return main_ != nullptr && IsIconic(main_) != FALSE; }
  void ShowCueAt(const CuePlacement& place) override;
  void HideCue() override;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) noexcept;
  void Paint();

  const AppState& state_;
  HWND main_ = nullptr;
  HWND window_ = nullptr;
};

}  // namespace tovra
