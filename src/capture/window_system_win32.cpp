#include "capture/window_system_win32.h"

#include <cstring>

#include "win32/gdi_handles.h"

namespace tovra {

std::vector<TopLevelWindow> Win32WindowSystem::TopLevelWindows() {
  std::vector<TopLevelWindow> windows;
  // EnumWindows walks the top-level windows in z-order, topmost first.
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto& out = *reinterpret_cast<std::vector<TopLevelWindow>*>(param);
        TopLevelWindow w;
        w.id = ToWindowId(window);
        w.visible = IsWindowVisible(window) != FALSE;
        w.owned = GetWindow(window, GW_OWNER) != nullptr;
        // Another process's caption is read without a message to it, so a
        // hung program cannot stall the tick; invisible ones are never matched.
        if (w.visible && !w.owned) {
          wchar_t title[256] = L"";
          const int length = GetWindowTextW(window, title, 256);
          if (length > 0) w.title.assign(title, static_cast<size_t>(length));
        }
        out.push_back(std::move(w));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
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
  if (!IsWindow(w) || !GetClientRect(w, &r)) return std::nullopt;
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  if (!ClientToScreen(w, &corners[0]) || !ClientToScreen(w, &corners[1])) return std::nullopt;
  return ScreenRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

PixelImage Win32WindowSystem::CaptureScreen(const ScreenRect& area) {
  win32::WindowDc screen(nullptr);
  if (!screen) return PixelImage{};
  if (!capture_ || !capture_->Ok() || captureWidth_ != area.Width() || captureHeight_ != area.Height()) {
    capture_.reset();
    auto canvas = std::make_unique<win32::DibCanvas>(screen.Get(), area.Width(), area.Height());
    if (!canvas->Ok()) return PixelImage{};
    capture_ = std::move(canvas);
    captureWidth_ = area.Width();
    captureHeight_ = area.Height();
  }
  // CAPTUREBLT includes layered windows, as the player sees the screen.
  if (!BitBlt(capture_->Dc(), 0, 0, area.Width(), area.Height(), screen.Get(), area.left, area.top,
              SRCCOPY | CAPTUREBLT)) {
    capture_.reset();  // a failed copy may mean a changed display: start afresh next time
    return PixelImage{};
  }
  GdiFlush();
  PixelImage image;
  image.width = area.Width();
  image.height = area.Height();
  image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  std::memcpy(image.pixels.data(), capture_->Bits(), image.pixels.size() * sizeof(uint32_t));
  return image;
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

ScreenRect Win32WindowSystem::WorkArea() {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return ScreenRect{work.left, work.top, work.right, work.bottom};
}

}  // namespace tovra
