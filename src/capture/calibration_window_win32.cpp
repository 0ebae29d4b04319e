#include "capture/calibration_window_win32.h"

#include "capture/calibration_paint.h"
#include "capture/window_system_win32.h"
#include "panel/gdi_canvas_win32.h"
#include "win32/gdi_handles.h"
#include "win32/window_class.h"

namespace tovra {
namespace {

constexpr wchar_t kClassName[] = L"TovraHeroCalibration";

}  // namespace

void Win32CalibrationOverlay::RegisterWindowClass(HINSTANCE instance, HICON icon) {
  win32::RegisterWindowClassOnce(instance, kClassName, Proc, icon, IDC_CROSS);
}

void Win32CalibrationOverlay::Open() {
  const ScreenRect& at = state_.calibrationRect;
  window_ =
      CreateWindowExW(WS_EX_TOPMOST, kClassName, L"头像区域校准", WS_POPUP, at.left, at.top,
                      state_.calibrationImage.width, state_.calibrationImage.height, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) {
    CalibrationClosed(state_, calibration_);
    return;
  }
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  SetFocus(window_);  // so that Esc reaches the overlay
}

void Win32CalibrationOverlay::Close() {
  if (window_ == nullptr) return;
  // The overlay is the foreground window. Destroyed as such, it leaves the
  // choice of the next one to the system: under Wine that was at times no
  // window at all, or the game raised over the panel by its own process
  // after the panel came back, so that the player's next click on the panel
  // reached the game. Handing the foreground back to the game first leaves
  // nothing to choose, and the player is back where the capture runs.
  const HWND game = ToHwnd(state_.gameWindow);
  if (!state_.screenshotTestMode && game != nullptr && IsWindow(game)) SetForegroundWindow(game);
  DestroyWindow(window_);
}

void Win32CalibrationOverlay::Repaint() {
  if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
}

void Win32CalibrationOverlay::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  if (dc != nullptr) {
    const int32_t w = state_.calibrationImage.width, h = state_.calibrationImage.height;
    win32::DibCanvas buffer(dc, w, h);
    if (buffer.Ok()) {
      win32::GdiCanvas canvas(buffer.Dc(), fonts_);
      PaintCalibration(canvas, state_);
      BitBlt(dc, 0, 0, w, h, buffer.Dc(), 0, 0, SRCCOPY);
    }
  }
  EndPaint(window_, &ps);
}

LRESULT Win32CalibrationOverlay::Handle(UINT message, WPARAM w, LPARAM l) {
  const int32_t x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
  switch (message) {
    case WM_LBUTTONDOWN:
      CalibrationButtonDown(state_, x, y);
      SetCapture(window_);
      return 0;
    case WM_MOUSEMOVE:
      CalibrationMouseMove(state_, calibration_, x, y);
      return 0;
    case WM_LBUTTONUP:
      if (!state_.calibrationDragging) break;
      ReleaseCapture();
      FinishCalibration(state_, host_, calibration_, x, y);
      return 0;
    case WM_KEYDOWN:
      if (w == VK_ESCAPE) {
        Close();
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_DESTROY:
      window_ = nullptr;  // closed from here on, for the rules that ask
      CalibrationClosed(state_, calibration_);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

}  // namespace tovra
