#include "capture/window_system_win32.h"

#include "win32/gdi_handles.h"

namespace tovra {

std::vector<WindowId> Win32WindowSystem::TopLevelWindows() {
  std::vector<WindowId> windows;
  // EnumWindows walks the top-level windows in z-order, topmost first.
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<WindowId>*>(param)->push_back(ToWindowId(window));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::wstring Win32WindowSystem::WindowTitle(WindowId window) {
  // GetWindowTextW would send WM_GETTEXT to windows of our own process, some of
  // which belong to other threads; the stored text needs no message at all.
  wchar_t title[256] = L"";
  const int length = InternalGetWindowText(ToHwnd(window), title, 256);
  return length > 0 ? std::wstring(title, static_cast<size_t>(length)) : std::wstring();
}

bool Win32WindowSystem::IsShownUnowned(WindowId window) {
  const HWND w = ToHwnd(window);
  // A top-level window's parent is the desktop, which is always shown, so its
  // own style bit is its visibility: one question where IsWindowVisible asks two.
  return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0 && GetWindow(w, GW_OWNER) == nullptr;
}

bool Win32WindowSystem::IsMinimised(WindowId window) {
  return IsIconic(ToHwnd(window)) != FALSE;
}

ClientSize Win32WindowSystem::ClientSizeOf(WindowId window) {
  RECT r{};
  if (!GetClientRect(ToHwnd(window), &r)) return {};
  return ClientSize{r.right - r.left, r.bottom - r.top};
}

WindowId Win32WindowSystem::ForegroundWindow() {
  return ToWindowId(GetForegroundWindow());
}

std::optional<ScreenRect> Win32WindowSystem::ClientRectOnScreen(WindowId window) {
  const HWND w = ToHwnd(window);
  RECT r{};
  if (!GetClientRect(w, &r)) return std::nullopt;  // fails for a window that is gone
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  // Both corners in one call; zero is a valid answer for a window at the origin.
  SetLastError(ERROR_SUCCESS);
  if (MapWindowPoints(w, nullptr, corners, 2) == 0 && GetLastError() != ERROR_SUCCESS) return std::nullopt;
  return ScreenRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

bool Win32WindowSystem::CaptureScreen(const ScreenRect& area, PixelImage& image) {
  // Emptied but not freed: the next capture of this size reuses the storage.
  image.width = 0;
  image.height = 0;
  image.pixels.clear();
  // A display context of our own, kept like the section: taking and releasing
  // the screen's common one costs the window manager several round trips a tick.
  if (!screen_) screen_.Reset(CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
  if (!screen_) return false;
  if (!capture_ || !capture_->Ok() || captureWidth_ != area.Width() || captureHeight_ != area.Height()) {
    capture_.reset();
    auto canvas = std::make_unique<win32::DibCanvas>(screen_.Get(), area.Width(), area.Height());
    if (!canvas->Ok()) return false;
    capture_ = std::move(canvas);
    captureWidth_ = area.Width();
    captureHeight_ = area.Height();
  }
  // CAPTUREBLT includes layered windows, as the player sees the screen.
  if (!BitBlt(capture_->Dc(), 0, 0, area.Width(), area.Height(), screen_.Get(), area.left, area.top,
              SRCCOPY | CAPTUREBLT)) {
    // A failed copy may mean a changed display: start afresh next time.
    capture_.reset();
    screen_.Reset();
    return false;
  }
  GdiFlush();
  image.width = area.Width();
  image.height = area.Height();
  const uint32_t* bits = capture_->Bits();
  image.pixels.assign(bits, bits + static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  return true;
}

bool Win32WindowSystem::PanelVisible() {
  return panel_ != nullptr && IsWindowVisible(panel_) != FALSE;
}

bool Win32WindowSystem::PanelMinimised() {
  return panel_ != nullptr && IsIconic(panel_) != FALSE;
}

ScreenRect Win32WindowSystem::PanelWindowRect() {
  RECT r{};
  if (panel_ == nullptr || !GetWindowRect(panel_, &r)) return {};
  return ScreenRect{r.left, r.top, r.right, r.bottom};
}

void Win32WindowSystem::MovePanel(int32_t left, int32_t top) {
  if (panel_ != nullptr) SetWindowPos(panel_, HWND_TOPMOST, left, top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32WindowSystem::RaisePanel() {
  if (panel_ != nullptr) SetWindowPos(panel_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

ScreenRect Win32WindowSystem::WorkArea() {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return ScreenRect{work.left, work.top, work.right, work.bottom};
}

}  // namespace tovra
