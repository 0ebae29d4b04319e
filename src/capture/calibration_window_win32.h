#pragma once

#include <windows.h>

#include "capture/calibration.h"
#include "win32/font_cache.h"
#include "win32/window_base.h"

namespace tovra {

// The full-size overlay "TovraHeroCalibration" over the frozen picture. Its
// messages go to the portable calibration rules.
class Win32CalibrationOverlay : public win32::WindowBase<Win32CalibrationOverlay> {
 public:
  static void RegisterWindowClass(HINSTANCE instance, HICON icon);
  Win32CalibrationOverlay(HINSTANCE instance, AppState& state, PanelHost& host, CalibrationHost& calibration)
      : instance_(instance), state_(state), host_(host), calibration_(calibration) {}

  bool IsOpen() const { return window_ != nullptr; }
  void Open();
  void Close();
  void Repaint();

 private:
  friend class win32::WindowBase<Win32CalibrationOverlay>;
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void Paint();

  HINSTANCE instance_;
  AppState& state_;
  PanelHost& host_;
  CalibrationHost& calibration_;
  win32::FontCache fonts_;
};

}  // namespace tovra
