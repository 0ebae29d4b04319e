#include "capture/game_capture.h"

#include <algorithm>
#include <cmath>

#include "capture/apply_detection.h"
#include "capture/cue_overlay.h"
#include "capture/frame_hash.h"
#include "common/rounding.h"
#include "detect/slot_detection.h"
#include "state/state_rules.h"

namespace tovra {
namespace {

constexpr int32_t kMaxCaptureSide = 16384;

// Only the Latin letters of the titles matter; lowering them alone keeps the
// test independent of the process locale.
std::wstring LowerAscii(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

// Wine's desktop stacks a game that is restored or brought to the top over
// even a topmost panel, and the panel's clicks then go to the game.
bool GameStandsAbovePanel(WindowSystem& windows, WindowId game) {
  const WindowId panel = windows.PanelWindow();
  if (panel == 0 || !windows.PanelVisible() || windows.PanelMinimised()) return false;
  for (const WindowId w : windows.TopLevelWindows()) {
    if (w == panel) return false;
    if (w == game) return true;
  }
  return false;
}

// The screen copy includes our own cue. Its pulsing frame would keep the
// picture from ever holding still, and it reaches into the neighbouring cells
// where the rows sit closer than the cue's margin; blanking the margin it
// lies in leaves the capture with the game alone.
void BlankCueRing(PixelImage& image, const ScreenRect& area, const CueRing& ring) {
  const ScreenRect band = Intersect(ring.outer, area);
  for (int32_t y = band.top; y < band.bottom; ++y) {
    uint32_t* row = image.pixels.data() + static_cast<size_t>(y - area.top) * static_cast<size_t>(image.width);
    for (int32_t x = band.left; x < band.right; ++x) {
      if (!ring.cell.Contains(x, y)) row[x - area.left] = 0;
    }
  }
}

}  // namespace

bool IsGameWindowTitle(const std::wstring& title) {
  const std::wstring lower = LowerAscii(title.substr(0, 255));
  return lower.find(L"warcraft iii") != std::wstring::npos || lower.find(L"魔兽争霸 iii") != std::wstring::npos ||
         lower == L"warcraft";
}

WindowId FindGameWindow(WindowSystem& windows) {
  // The title first: it rules out nearly every window in one question.
  for (const WindowId w : windows.TopLevelWindows()) {
    if (!IsGameWindowTitle(windows.WindowTitle(w)) || !windows.IsShownUnowned(w)) continue;
    if (windows.IsMinimised(w)) return w;
    const ClientSize size = windows.ClientSizeOf(w);
    if (size.width >= 400 && size.height >= 300) return w;
  }
  return 0;
}

std::optional<ScreenRect> GetClientRectOnScreen(WindowSystem& windows, WindowId window) {
  if (window == 0) return std::nullopt;
  std::optional<ScreenRect> r = windows.ClientRectOnScreen(window);
  if (!r || r->Width() <= 0 || r->Height() <= 0) return std::nullopt;
  return r;
}

bool CaptureScreenRect(WindowSystem& windows, const ScreenRect& area, PixelImage& image) {
  const bool sized =
      area.Width() >= 1 && area.Width() <= kMaxCaptureSide && area.Height() >= 1 && area.Height() <= kMaxCaptureSide;
  if (sized && windows.CaptureScreen(area, image) && image.IsValid() && image.width == area.Width() &&
      image.height == area.Height()) {
    return true;
  }
  image.width = 0;
  image.height = 0;
  image.pixels.clear();
  return false;
}

PixelImage CaptureScreenRect(WindowSystem& windows, const ScreenRect& area) {
  PixelImage image;
  CaptureScreenRect(windows, area, image);
  return image;
}

bool PanelCoversRect(WindowSystem& windows, const ScreenRect& area) {
  return windows.PanelVisible() && Intersects(windows.PanelWindowRect(), area);
}

ScreenRect CaptureArea(const ScreenRect& client, const GridGeometry& grid) {
  const int32_t w = client.Width(), h = client.Height();
  const CellRectangle r0 = CellRect(w, h, 0, grid);
  const CellRectangle r11 = CellRect(w, h, 11, grid);
  const int32_t mx = static_cast<int32_t>(w * 0.008);
  const int32_t my = static_cast<int32_t>(h * 0.008);
  return ScreenRect{client.left + std::min(r0.left, r11.left) - mx, client.top + std::min(r0.top, r11.top) - my,
                    client.left + std::min(w, std::max(r0.right, r11.right) + mx),
                    client.top + std::min(h, std::max(r0.bottom, r11.bottom) + my)};
}

void CaptureTick(AppState& state, PanelHost& host, WindowSystem& windows, bool force) {
  if (state.screenshotTestMode || state.capturePaused) return;
  if (LocalPlayerHasPicked(state.session)) return;
  if (windows.PanelMinimised() && state.roomSnapshot.roomCode.empty()) return;

  const WindowId game = FindGameWindow(windows);
  if (game != state.gameWindow) {
    HideCue(state, host);
    state.gameWindow = game;
    state.lastFrameHash = 0;
    state.sameFrameCount = 0;
    state.panelPlacedByUser = false;
    state.candidateSignature.clear();
    state.currentDetection.slots.clear();
    state.cueTarget = CueTarget::None();
    state.gameInFront = false;
    host.RefitPanel();
  }
  if (game == 0) {
    state.gameInFront = false;
    SetStatus(state, host, L"等待 Warcraft III 窗口", L"打开游戏，或使用“截图测试”查看识别效果。", false);
    return;
  }
  if (windows.IsMinimised(game)) {
    state.gameInFront = false;
    HideCue(state, host);
    SetStatus(state, host, L"游戏已最小化 · 数据未更新", L"请恢复游戏，并让候选英雄保持可见。", false);
    return;
  }
  if (windows.ForegroundWindow() != game) {
    state.gameInFront = false;
    HideCue(state, host);
    SetStatus(state, host, L"游戏不在前台 · 暂停采集", L"保留上次结果；返回游戏后恢复。其他窗口遮挡会影响截图。",
              false);
    return;
  }
  // A game restored or activated may be stacked over the panel, so the tick on
  // which it comes (back) to the front raises the panel, and so do the next
  // few (kPanelRaiseTicks) and any tick that finds the game above it in the
  // window list (the game may put itself on top a moment after it came to the
  // front). Raising it on every tick would cost the window manager a round of
  // messages each time.
  if (!state.gameInFront || GameStandsAbovePanel(windows, game)) {
    if (!state.gameInFront) state.panelRaisesLeft = std::max(state.panelRaisesLeft, kPanelRaiseTicks);
    state.gameInFront = true;
    windows.RaisePanel();
  }
  const std::optional<ScreenRect> client = GetClientRectOnScreen(windows, game);
  if (!client) return;
  state.gameClientRect = *client;

  // A minimised panel keeps its restored place: moving it would move its icon.
  if (!state.panelPlacedByUser && !windows.PanelMinimised()) {
    const int32_t left = client->left + RoundHalfAway(20 * state.uiScale);
    const int32_t top = client->top + RoundHalfAway(60 * state.uiScale);
    const ScreenRect now = windows.PanelWindowRect();
    if (now.left != left || now.top != top) windows.MovePanel(left, top);
  }

  const ScreenRect area = CaptureArea(*client, state.currentGrid);
  if (area.IsEmpty() || !(Intersect(area, *client) == area)) {
    SetStatus(state, host, L"采样范围超出游戏窗口", L"请点击“校准位置”，重新框选右下角前两行。", false);
    return;
  }
  if (PanelCoversRect(windows, area)) {
    SetStatus(state, host, L"浮窗挡住了采样区域", L"拖动浮窗标题，移开右下角命令栏。", false);
    return;
  }
  PixelImage& image = state.liveCapture;
  if (!CaptureScreenRect(windows, area, image)) {
    SetStatus(state, host, L"截图失败", L"请使用窗口或无边框模式，并检查 Windows 截图权限。", false);
    return;
  }
  if (state.cueVisible) {
    if (const std::optional<CueRing> ring = CueRingOnScreen(state, *client)) BlankCueRing(image, area, *ring);
  }

  const uint64_t hash = FrameHash(image);
  if (hash == state.lastFrameHash) {
    const int32_t before = state.sameFrameCount;
    state.sameFrameCount = before + 1;
    if (!force && before != 0 && (before + 1) % 20 != 0) return;
  } else {
    state.lastFrameHash = hash;
    state.sameFrameCount = 0;
    if (!force) return;
  }

  // The grid's fractions refer to the whole client area, so the capture is
  // judged at its place on a client-sized black canvas.
  DetectionResult result = DetectSlotsPlaced(image, client->Width(), client->Height(), area.left - client->left,
                                             area.top - client->top, state.currentGrid);
  if (result.slots.empty()) {
    HideCue(state, host);
    state.currentDetection.slots.clear();
    state.cueTarget = CueTarget::None();
    host.RefitPanel();
    SetStatus(state, host, L"没有检测到候选头像", L"确认选中能量环；空槽会保留原位置。", false);
    return;
  }
  ApplyDetectionResult(state, host, std::move(result), L"实时截图");
}

}  // namespace tovra
