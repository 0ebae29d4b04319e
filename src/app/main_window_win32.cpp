// The main window "TovraLocal": its messages, its double-buffered paint and
// the preview render.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "app/animation_tick.h"
#include "app/display_settings.h"
#include "app/main_tick.h"
#include "app/panel_window_rules.h"
#include "app/preview_bmp.h"
#include "app/shell_win32.h"
#include "app/window_commands.h"
#include "common/text_convert.h"
#include "panel/gdi_canvas_win32.h"
#include "panel/paint_fingerprint.h"
#include "panel/panel_layout.h"
#include "win32/window_class.h"

namespace tovra {

// Turns the main window's messages into calls on the shared panel state and draws the panel
// through an off-screen bitmap. Handle dispatches each message; timers, clicks, hotkeys and tray
// events change state_ through rule functions that get this Shell as their host, while Paint
// copies a finished picture to the screen. A fingerprint of the last whole paint lets RefitPanel
// skip a repaint that would show nothing new. LayoutPanelControls places the two child checkboxes
// from the current scales, so a change of scale has to be followed by another call.
void Shell::LayoutPanelControls() {
  if (!rerollCheckbox_ && !skinCheckbox_) return;
  // The smaller scale decides, so the text still fits a panel stretched one way: scales 1.5 and
  // 1.0 at uiScale 1.25 give 1.0 * 12 * 1.25 = 15.
  const int32_t h = RoundHalfAway(std::min(state_.panelHeightScale, state_.panelWidthScale) * 12 * state_.uiScale);
  win32::UniqueGdiObject previous;
  bool fontCreated = false;
  if (!checkboxFont_ || checkboxFontHeight_ != h) {
    // The old font stays alive until the controls hold the new one.
    previous = std::move(checkboxFont_);
    checkboxFont_ = win32::CreateUiFont(h);
    checkboxFontHeight_ = h;
    fontCreated = true;
  }
  const struct {
    HWND box;
    PanelRect area;
    bool checked;
  } boxes[] = {{rerollCheckbox_, kRerollCheckboxArea, state_.showRerollRow},
               {skinCheckbox_, kSkinCheckboxArea, state_.showSkinRow}};
  for (const auto& b : boxes) {
    if (!b.box) continue;
    const PanelRect r = ScaleRect(state_, b.area);
    RECT now{};
    GetWindowRect(b.box, &now);
    // GetWindowRect answers in screen coordinates; mapping both corners gives client coordinates,
    // which ScaleRect and a child's SetWindowPos use.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&now), 2);
    if (now.left != r.left || now.top != r.top || now.right != r.right || now.bottom != r.bottom) {
      SetWindowPos(b.box, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (fontCreated) SendMessageW(b.box, WM_SETFONT, reinterpret_cast<WPARAM>(checkboxFont_.Get()), TRUE);
    // BM_SETCHECK sends no click notification, so bringing the box in line with state_ does not
    // come back as a WM_COMMAND.
    const bool checked = SendMessageW(b.box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked != b.checked) SendMessageW(b.box, BM_SETCHECK, b.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void Shell::RefitPanel() {
  LayoutPanelControls();
  // A minimised window's rectangle says nothing about the panel's size, so there is nothing useful
  // to compare or resize.
  if (IsIconic(window_)) return;
  const int32_t logical = PanelLogicalHeight(state_);
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    state_.panelHeightScale = FitHeightScale(state_.panelHeightScale, logical, state_.uiScale, work.bottom - work.top);
  }
  const PixelSize size = PanelWindowSize(state_.panelWidthScale, state_.panelHeightScale, logical, state_.uiScale);
  // Even an unchanged size and z-order costs the window manager a round of
  // messages and a frame repaint, so a panel that already fits is left alone.
  RECT frame{};
  // The topmost style is tested with the size, so a panel that lost its place above other windows
  // is raised again even when its size is right.
  const bool fits = GetWindowRect(window_, &frame) && frame.right - frame.left == size.width &&
                    frame.bottom - frame.top == size.height &&
                    (GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (!fits) SetWindowPos(window_, HWND_TOPMOST, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOACTIVATE);
  RECT client{};
  // No canvas is passed, so this only works out what a paint would show now. With no stored
  // fingerprint the test fails and the panel is repainted.
  if (paintedFingerprint_ && GetClientRect(window_, &client) &&
      PanelPaintFingerprint(state_, GetTickCount64(), Surface(client.right, client.bottom), paintCache_) ==
          *paintedFingerprint_) {
    return;
  }
  Repaint();
}

// RefitPanel and PaintInto both describe the surface through this method; if they differed, their
// fingerprints could not be compared.
PanelSurface Shell::Surface(int32_t width, int32_t height) const {
  PanelSurface surface;
  surface.width = width;
  surface.height = height;
  surface.rerollCheckboxControl = rerollCheckbox_ != nullptr;
  surface.skinCheckboxControl = skinCheckbox_ != nullptr;
  return surface;
}

// Drawing and fingerprint come from one call with one time value, so the result describes exactly
// the picture drawn.
uint64_t Shell::PaintInto(HDC dc, int32_t width, int32_t height, uint64_t now) {
  win32::GdiCanvas canvas(dc, paintFonts_);
  return PanelPaintFingerprint(state_, now, Surface(width, height), paintCache_, &canvas);
}

void Shell::Paint() {
  const bool whole = wholePaintPending_;
  wholePaintPending_ = false;
  // Cleared before any drawing, so a paint that fails part way leaves no fingerprint and the next
  // RefitPanel repaints.
  paintedFingerprint_.reset();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  if (dc != nullptr) {
    RECT client{};
    GetClientRect(window_, &client);
    const int w = client.right, h = client.bottom;
    // The buffer is kept between paints and rebuilt when the client size changes or the last
    // attempt to create it failed.
    if (!paintBuffer_ || !paintBuffer_->Ok() || paintBufferWidth_ != w || paintBufferHeight_ != h) {
      paintBuffer_ = std::make_unique<win32::DibCanvas>(dc, w, h);
      paintBufferWidth_ = w;
      paintBufferHeight_ = h;
    }
    win32::DibCanvas& buffer = *paintBuffer_;
    if (buffer.Ok()) {
      const uint64_t painted = PaintInto(buffer.Dc(), w, h, GetTickCount64());
      // The checkboxes paint themselves. Cutting their rectangles out of the target keeps the copy
      // from drawing over them, which would flicker; a hidden box is not cut out, so the panel
      // fills its place.
      for (HWND box : {rerollCheckbox_, skinCheckbox_}) {
        if (!box || !IsWindowVisible(box)) continue;
        RECT r{};
        GetWindowRect(box, &r);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
      }
      // BeginPaint clips the copy to the update region. After a partial paint the rest of the
      // screen may be older than the buffer, so the fingerprint is kept only for a whole one.
      if (BitBlt(dc, 0, 0, w, h, buffer.Dc(), 0, 0, SRCCOPY) && whole) paintedFingerprint_ = painted;
    }
  }
  // Needed even when BeginPaint gave no device context, since the two calls must be paired.
  EndPaint(window_, &ps);
}

void Shell::RenderPanelPreview(const std::wstring& path) {
  // The layout is 1120 logical units wide, so a uiScale of 1.5 gives 1680 pixels.
  const int32_t w = RoundHalfAway(state_.uiScale * 1120);
  const int32_t h = RoundHalfAway(PanelLogicalHeight(state_) * state_.uiScale);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  win32::WindowDc windowDc(window_);
  if (!windowDc) return;
  win32::DibCanvas section(windowDc.Get(), w, h);
  if (!section.Ok()) return;
  PaintInto(section.Dc(), w, h, GetTickCount64());
  // GDI may hold drawing calls back in a batch; without the flush the bits read next could lack
  // the last of them.
  GdiFlush();
  // The copy takes w * h * 4 bytes, which relies on the section holding 32-bit pixels without row
  // padding.
  std::memcpy(pixels.data(), section.Bits(), pixels.size() * 4);
  WritePreviewBmp(path, w, h, pixels);
}

void Shell::OnTray(LPARAM mouse) {
  switch (TrayActionFor(LOWORD(mouse))) {
    case TrayAction::kShowPanel:
      ShowPanel(state_, *this);
      break;
    case TrayAction::kMenu: {
      POINT at{};
      GetCursorPos(&at);
      win32::UniqueMenu menu(CreatePopupMenu());
      if (!menu) break;
      AppendMenuW(menu.Get(), MF_STRING, kTrayMenuShow, L"显示窗口");
      AppendMenuW(menu.Get(), MF_STRING, kTrayMenuExit, L"退出");
      // Without the foreground window as its owner, the menu would stay open when the user clicks
      // elsewhere. The WM_NULL posted afterwards completes this known workaround.
      SetForegroundWindow(window_);
      // TPM_RETURNCMD makes the call wait and return the chosen id instead of sending WM_COMMAND;
      // a dismissed menu gives 0.
      const int chosen = TrackPopupMenu(menu.Get(), TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, window_, nullptr);
      menu.Reset();
      PostMessageW(window_, WM_NULL, 0, 0);
      RunTrayMenuChoice(state_, *this, chosen);
      break;
    }
    case TrayAction::kNone:
      break;
  }
}

void Shell::OnTimer(WPARAM id) {
  if (id == kMainTimer) {
    MainTick(
        state_, [this](GameSession& s, int32_t& g) { return monitor_.TakeSnapshot(s, g); }, *this);
    // The worker's own messages only: what went wrong with the server, never codes.
    const RoomSnapshot& room = state_.roomSnapshot;
    // A status is logged when it differs from the last one remembered, not on every tick. An empty
    // text is remembered but not logged.
    if (!room.connected && room.statusText != loggedRoomStatus_) {
      loggedRoomStatus_ = room.statusText;
      if (!room.statusText.empty()) Log("room", Utf8ToWide(room.statusText));
    }
    RoomStatusChanged();
    // The colour bar is all the fast timer moves; with no bar to move it is
    // off, so an idle panel wakes for the main tick alone.
    const bool animate = !AnimationTickStrips(state_, IsIconic(window_) != FALSE).empty();
    if (animate != animationTimerOn_) {
      animationTimerOn_ = animate;
      RunTimer(kAnimationTimer, animate);
    }
  } else if (id == kCalibrationTimer) {
    // Window timers repeat, so this one is stopped to run once per start. Stopping it first also
    // leaves alone a timer that the continuation may start.
    RunTimer(kCalibrationTimer, false);
    ContinueCalibration(state_, *this, windows_);
  } else if (id == kAnimationTimer) {
    // Only the strips are invalidated and wholePaintPending_ is not set here, so a paint caused by
    // them alone stores no fingerprint.
    for (const PanelRect& strip : AnimationTickStrips(state_, IsIconic(window_) != FALSE)) {
      const RECT r{strip.left, strip.top, strip.right, strip.bottom};
      InvalidateRect(window_, &r, FALSE);
    }
  }
}

LRESULT Shell::Handle(UINT message, WPARAM w, LPARAM l) {
  // A value known only at run time cannot be a case label. The zero test matters because WM_NULL,
  // which OnTray posts, is message 0.
  if (taskbarCreatedMessage_ != 0 && message == taskbarCreatedMessage_) {
    AddTrayIcon();
    return 0;
  }
  switch (message) {
    case WM_DESTROY:
      Shutdown();
      return 0;
    case WM_SIZE:
      PanelSized(state_, *this, w == SIZE_MINIMIZED, LOWORD(l), HIWORD(l));
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased; the buffered paint covers it, and erasing first
      // would flicker.
      return 1;
    case WM_DISPLAYCHANGE:
      windows_.ForgetScreen();  // the kept display context knew the old mode
      return 0;
    case WM_SETTINGCHANGE:
      state_.animationsEnabled = ClientAnimationsOn();
      Repaint();
      return 0;
    case WM_MOUSEACTIVATE:
      // The click still arrives, but the panel does not take activation from the window in front.
      return MA_NOACTIVATE;
    case WM_GETMINMAXINFO: {
      const PixelSize min = PanelMinimumTrackSize(PanelLogicalHeight(state_), state_.uiScale);
      auto* info = reinterpret_cast<MINMAXINFO*>(l);
      info->ptMinTrackSize = POINT{min.width, min.height};
      return 0;
    }
    case WM_NCCALCSIZE:
      // Returning 0 with the rectangle untouched makes the whole window client area, so no system
      // frame is drawn.
      if (w) return 0;
      break;
    case WM_NCHITTEST: {
      // Screen coordinates are negative on a monitor left of or above the main one; without the
      // cast, -10 would read as 65526.
      POINT p{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      ScreenToClient(window_, &p);
      RECT c{};
      GetClientRect(window_, &c);
      // PanelHitTest's result is the index, so this order must follow the order of its values.
      static const LRESULT kCodes[] = {HTCLIENT, HTCAPTION, HTLEFT,     HTRIGHT,      HTTOP,
                                       HTBOTTOM, HTTOPLEFT, HTTOPRIGHT, HTBOTTOMLEFT, HTBOTTOMRIGHT};
      return kCodes[static_cast<int>(
          PanelHitTest(p.x, p.y, c.right, c.bottom, state_.panelWidthScale, state_.panelHeightScale, state_.uiScale))];
    }
    case WM_COMMAND:
      // BN_CLICKED is 0; other notifications from the checkboxes go on to the default handling.
      if (HIWORD(w) == 0 && (LOWORD(w) == kRerollCheckboxId || LOWORD(w) == kSkinCheckboxId)) {
        const HWND box = LOWORD(w) == kRerollCheckboxId ? rerollCheckbox_ : skinCheckbox_;
        SetRowVisible(state_, *this, store_, LOWORD(w) == kRerollCheckboxId ? CardRow::kReroll : CardRow::kSkin,
                      SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED);
        return 0;
      }
      break;
    case WM_TIMER:
      OnTimer(w);
      return 0;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(w);
      // The checkboxes and status lines sit on the panel's own background.
      SetTextColor(dc, win32::ToColorRef(kColourBrightText));
      SetBkColor(dc, win32::ToColorRef(kColourBackground));
      // The system does not free a brush returned here, so one is made on first use and kept by
      // the window.
      if (!controlBrush_) controlBrush_.Reset(CreateSolidBrush(win32::ToColorRef(kColourBackground)));
      return reinterpret_cast<LRESULT>(controlBrush_.Get());
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(l);
      if (header->hwndFrom == tooltipWindow_ && header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(l);
        // The text is a member because the tooltip reads it through lpszText after this handler
        // has returned.
        tooltipText_ = CandidateTooltipText(state_, header->idFrom);
        if (!tooltipText_.empty()) info->lpszText = tooltipText_.data();
        return 0;
      }
      break;
    }
    case WM_LBUTTONUP:
      HandlePanelClick(state_, *this, static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
      return 0;
    case WM_SIZING:
      // A plain move sends no WM_SIZING, so the flag marks real resizing until WM_EXITSIZEMOVE
      // clears it.
      state_.userResizing = true;
      return TRUE;
    case WM_ENTERSIZEMOVE:
      state_.panelPlacedByUser = true;
      return 0;
    case WM_EXITSIZEMOVE:
      state_.userResizing = false;
      return 0;
    case WM_DPICHANGED: {
      // 96 DPI is a scale of 1, so 144 gives 1.5. The scale must be set before the size and the
      // controls are worked out from it; only the position is taken from the suggested rectangle.
      state_.uiScale = HIWORD(w) / 96.0;
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      const PixelSize size =
          PanelWindowSize(state_.panelWidthScale, state_.panelHeightScale, PanelLogicalHeight(state_), state_.uiScale);
      SetWindowPos(window_, HWND_TOPMOST, suggested->left, suggested->top, size.width, size.height, SWP_NOACTIVATE);
      LayoutPanelControls();
      return 0;
    }
    case WM_HOTKEY:
      HandleHotkey(state_, *this, static_cast<int32_t>(w));
      return 0;
    case kTrayMessage:
      OnTray(l);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

}  // namespace tovra
