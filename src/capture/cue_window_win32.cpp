/*
 * Puts the cue on screen as a layered window in which everything but the frame is made transparent
 * by a colour key. The constructor creates it hidden, ShowCueAt places and shows it, and HideCue
 * takes it away again. Painting has two halves that depend on each other: the erase fills the
 * client area with the key colour, then Paint draws the frame with the current pulse colour from
 * the shared state.
 */
#include "capture/cue_window_win32.h"

#include <stdexcept>
#include <string>

#include "win32/gdi_handles.h"
#include "win32/window_class.h"

namespace tovra {
namespace {

constexpr wchar_t kClassName[] = L"TovraHeroCue";
// No frame colour may equal this key or the frame would vanish; CuePenFor keeps blue at 90 or 45,
// well away from 3.
const COLORREF kColourKey = RGB(1, 2, 3);  // fully transparent through the layered attribute

}  // namespace

void Win32CueWindow::RegisterWindowClass(HINSTANCE instance, HICON icon) {
  if (!win32::RegisterWindowClassOnce(instance, kClassName, Proc, icon, IDC_ARROW)) {
    throw std::runtime_error("cue class registration failed: " + std::to_string(GetLastError()));
  }
}

Win32CueWindow::Win32CueWindow(HINSTANCE instance, const AppState& state) : state_(state) {
  // The 10 x 10 size is only a start, as ShowCueAt sets the real one.
  window_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                            kClassName, L"游戏内操作提示", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, this);
  if (window_ == nullptr) throw std::runtime_error("cue window creation failed: " + std::to_string(GetLastError()));
  if (!SetLayeredWindowAttributes(window_, kColourKey, 0, LWA_COLORKEY)) {
    // Read before the window is destroyed, since that may overwrite the last error.
    const DWORD error = GetLastError();
    DestroyOwnWindow();
    throw std::runtime_error("cue transparency setup failed: " + std::to_string(error));
  }
}

void Win32CueWindow::Repaint() {
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

void Win32CueWindow::ShowCueAt(const CuePlacement& place) {
  SetWindowPos(window_, HWND_TOPMOST, place.x, place.y, place.width, place.height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // A cue that stays in place is not redrawn by SetWindowPos, so the repaint is requested
  // explicitly.
  InvalidateRect(window_, nullptr, TRUE);
}

void Win32CueWindow::HideCue() {
  // Called on every tick without a cue: a hidden window is left alone.
  if (window_ != nullptr && IsWindowVisible(window_)) ShowWindow(window_, SW_HIDE);
}

void Win32CueWindow::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  if (dc != nullptr) {
    RECT client{};
    GetClientRect(window_, &client);
    const CuePen pen = CuePenFor(state_.tickCounter, state_.cueTarget, state_.uiScale);
    win32::UniqueGdiObject framePen(CreatePen(PS_SOLID, pen.width, win32::ToColorRef(pen.rgb)));
    win32::UniqueGdiObject keyBrush(CreateSolidBrush(kColourKey));
    if (framePen && keyBrush) {
      // The guards are declared after the pen and brush and so are destroyed before them.
      win32::SelectGuard penGuard(dc, framePen.Get());
      win32::SelectGuard brushGuard(dc, keyBrush.Get());
      // The outline runs along the middle of the pen, so the inset of 1 lets a pen 3 wide fit
      // inside the window. The brush fills the inside with the key colour.
      Rectangle(dc, client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
    }
  }
  EndPaint(window_, &ps);
}

LRESULT Win32CueWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // clicks fall through to the game
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window_, &client);
      win32::UniqueGdiObject key(CreateSolidBrush(kColourKey));
      if (key) FillRect(reinterpret_cast<HDC>(w), &client, static_cast<HBRUSH>(key.Get()));
      // Tells Windows that the background is done.
      return 1;
    }
    case WM_PAINT:
      Paint();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

}  // namespace tovra
