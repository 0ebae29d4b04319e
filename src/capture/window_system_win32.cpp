#include "capture/window_system_win32.h"

#include <algorithm>

#include "win32/gdi_handles.h"

namespace tovra {

std::vector<WindowId> Win32WindowSystem::TopLevelWindows() {
  if (holding_ && heldWindows_) return *heldWindows_;
  std::vector<WindowId> windows;
  // The current desktop's top-level windows in z-order, topmost first. Unlike
  // EnumWindows, this does not first ask whether each window still exists:
  // under Wine that is a round trip to the window manager for every window of
  // another program, on every tick, and a window gone since answers the
  // search's questions as gone anyway.
  EnumDesktopWindows(
      nullptr,
      [](HWND window, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<WindowId>*>(param)->push_back(ToWindowId(window));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  if (holding_) heldWindows_ = windows;
  return windows;
}

std::wstring Win32WindowSystem::WindowTitle(WindowId window) {
  // GetWindowTextW would send WM_GETTEXT to windows of our own process, some of
  // which belong to other threads; the stored text needs no message at all.
  wchar_t title[256] = L"";
  const int length = InternalGetWindowText(ToHwnd(window), title, 256);
  return length > 0 ? std::wstring(title, static_cast<size_t>(length)) : std::wstring();
}

Win32WindowSystem::Answers* Win32WindowSystem::HeldFor(HWND window) {
  return holding_ ? &held_[window] : nullptr;
}

LONG Win32WindowSystem::StyleOf(HWND window) {
  Answers* held = HeldFor(window);
  if (held != nullptr && held->style) return *held->style;
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  if (held != nullptr) held->style = style;
  return style;
}

std::optional<RECT> Win32WindowSystem::ClientOf(HWND window) {
  Answers* held = HeldFor(window);
  if (held != nullptr && held->client) return *held->client;
  RECT r{};
  std::optional<RECT> client;
  if (GetClientRect(window, &r)) client = r;  // fails for a window that is gone
  if (held != nullptr) held->client = client;
  return client;
}

bool Win32WindowSystem::IsShownUnowned(WindowId window) {
  const HWND w = ToHwnd(window);
  // A top-level window's parent is the desktop, which is always shown, so its
  // own style bit is its visibility: one question where IsWindowVisible asks two.
  if ((StyleOf(w) & WS_VISIBLE) == 0) return false;
  Answers* held = HeldFor(w);
  if (held != nullptr && held->owner) return *held->owner == nullptr;
  const HWND owner = GetWindow(w, GW_OWNER);
  if (held != nullptr) held->owner = owner;
  return owner == nullptr;
}

bool Win32WindowSystem::IsMinimised(WindowId window) {
  // IsIconic's answer, from the style the search may have read already.
  return (StyleOf(ToHwnd(window)) & WS_MINIMIZE) != 0;
}

ClientSize Win32WindowSystem::ClientSizeOf(WindowId window) {
  const std::optional<RECT> r = ClientOf(ToHwnd(window));
  if (!r) return {};
  return ClientSize{r->right - r->left, r->bottom - r->top};
}

WindowId Win32WindowSystem::ForegroundWindow() {
  if (holding_ && heldForeground_) return ToWindowId(*heldForeground_);
  const HWND foreground = GetForegroundWindow();
  if (holding_) heldForeground_ = foreground;
  return ToWindowId(foreground);
}

std::optional<ScreenRect> Win32WindowSystem::ClientRectOnScreen(WindowId window) {
  const HWND w = ToHwnd(window);
  Answers* held = HeldFor(w);
  if (held != nullptr && held->onScreen) return *held->onScreen;
  std::optional<ScreenRect> placed;
  if (const std::optional<RECT> r = ClientOf(w)) {
    POINT corners[2] = {{r->left, r->top}, {r->right, r->bottom}};
    // Both corners in one call; zero is a valid answer for a window at the origin.
    SetLastError(ERROR_SUCCESS);
    if (MapWindowPoints(w, nullptr, corners, 2) != 0 || GetLastError() == ERROR_SUCCESS) {
      placed = ScreenRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
  }
  if (held != nullptr) held->onScreen = placed;
  return placed;
}

void Win32WindowSystem::HoldAnswers(bool hold) {
  holding_ = hold;
  held_.clear();
  heldForeground_.reset();
  heldWindows_.reset();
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
  // A game window may hang over the screen's edge. Only the part on the screen
  // is copied, the rest is black: some desktops (Wine's among them) fail a
  // copy from beyond the screen as a whole and leave all of it black, which
  // would hide the cells that are in plain view.
  const RECT wanted{area.left, area.top, area.right, area.bottom};
  const int screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const RECT screen{screenLeft, screenTop, screenLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    screenTop + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  RECT shown{};
  if (!IntersectRect(&shown, &wanted, &screen)) shown = RECT{};
  const bool whole = EqualRect(&shown, &wanted) != FALSE;
  if (!whole) {
    GdiFlush();
    std::fill_n(capture_->Bits(), static_cast<size_t>(area.Width()) * static_cast<size_t>(area.Height()), 0u);
  }
  // CAPTUREBLT includes layered windows, as the player sees the screen.
  if (!IsRectEmpty(&shown) &&
      !BitBlt(capture_->Dc(), shown.left - area.left, shown.top - area.top, shown.right - shown.left,
              shown.bottom - shown.top, screen_.Get(), shown.left, shown.top, SRCCOPY | CAPTUREBLT)) {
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
