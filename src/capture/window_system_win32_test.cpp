// The desktop adapter against real windows of this process: the search sees
// titles, owners, visibility and minimising; the capture reads what a window
// painted; the cue window stays click-through and out of the capture's way.
#include "capture/window_system_win32.h"

#include <gtest/gtest.h>

#include "capture/cue_window_win32.h"
#include "capture/game_capture.h"

namespace tovra {
namespace {

// Fills the client area with the COLORREF kept in the window's user data, so one window class
// serves every colour. For WM_ERASEBKGND the WPARAM is the device context to paint on, and
// returning 1 tells Windows the background is done.
LRESULT CALLBACK SolidProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(window, &r);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    FillRect(reinterpret_cast<HDC>(w), &r, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(window, message, w, l);
}

// Windows of this thread paint and change state only while their messages are dispatched. Twenty
// rounds with a 10 ms sleep give at least about 200 ms, so messages that arrive late are handled
// too.
void Pump() {
  MSG msg;
  for (int i = 0; i < 20; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
}

// A frameless top-level window painted in one colour.
class SolidWindow {
 public:
  // WS_POPUP has no border or caption, so the client area equals the rectangle passed in and tests
  // can compare the two directly.
  SolidWindow(const wchar_t* title, RECT at, COLORREF colour, HWND owner = nullptr) {
    // The static runs the registration once per process; registering the same class name a second
    // time would fail.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = SolidProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"TovraTestSolid";
      return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    window_ = CreateWindowExW(0, L"TovraTestSolid", title, WS_POPUP | WS_VISIBLE, at.left, at.top, at.right - at.left,
                              at.bottom - at.top, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    // User data is 0 until this call, so an earlier erase would paint black. The invalidation,
    // with its erase flag set, then forces a repaint in the real colour.
    SetWindowLongPtrW(window_, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    InvalidateRect(window_, nullptr, TRUE);
    SetForegroundWindow(window_);
    Pump();
  }
  ~SolidWindow() { DestroyWindow(window_); }
  HWND Get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

TEST(Win32WindowSystem, FindsTheGameAndReadsItsClientArea) {
  Win32WindowSystem desk;
  SolidWindow game(L"Warcraft III", {100, 80, 900, 680}, RGB(200, 40, 60));
  // Same title, visible and created last, so it tends to lie above the game in the topmost-first
  // list. Only its owner tells the two apart.
  SolidWindow owned(L"Warcraft III", {0, 0, 800, 600}, RGB(0, 0, 0), game.Get());
  EXPECT_EQ(FindGameWindow(desk), ToWindowId(game.Get())) << "the owned one is skipped";
  const std::optional<ScreenRect> client = GetClientRectOnScreen(desk, ToWindowId(game.Get()));
  ASSERT_TRUE(client);
  EXPECT_EQ(*client, (ScreenRect{100, 80, 900, 680}));
  EXPECT_EQ(desk.ClientSizeOf(ToWindowId(game.Get())).width, 800);
  ShowWindow(game.Get(), SW_MINIMIZE);
  Pump();
  EXPECT_TRUE(desk.IsMinimised(ToWindowId(game.Get())));
  EXPECT_EQ(FindGameWindow(desk), ToWindowId(game.Get())) << "found while minimised";
  // Minimising leaves the WS_VISIBLE style set, while SW_HIDE clears it, which is why the search
  // now comes back with 0.
  ShowWindow(game.Get(), SW_HIDE);
  Pump();
  EXPECT_EQ(FindGameWindow(desk), WindowId{0}) << "invisible";
  const HWND gone = game.Get();
  DestroyWindow(gone);
  EXPECT_FALSE(desk.ClientRectOnScreen(ToWindowId(gone)));
}

// A tick may reuse what it learned of the game; the next one must see the game
// as it is by then.
TEST(Win32WindowSystem, HeldAnswersLastUntilReleased) {
  Win32WindowSystem desk;
  SolidWindow game(L"Warcraft III", {100, 80, 900, 680}, RGB(200, 40, 60));
  const WindowId id = ToWindowId(game.Get());
  {
    const HeldWindowAnswers held(desk);
    // These two queries fill the held answers. IsMinimised is first asked after the window was
    // minimised, so its false must come from something learned here.
    EXPECT_EQ(FindGameWindow(desk), id);
    EXPECT_EQ(desk.ClientRectOnScreen(id), (ScreenRect{100, 80, 900, 680}));
    // MoveWindow takes a width and height, not a right and bottom edge: the restored window spans
    // 50 + 640 = 690 by 40 + 480 = 520.
    MoveWindow(game.Get(), 50, 40, 640, 480, TRUE);
    ShowWindow(game.Get(), SW_MINIMIZE);
    Pump();
    EXPECT_FALSE(desk.IsMinimised(id)) << "held within the scope";
    EXPECT_EQ(desk.ClientRectOnScreen(id), (ScreenRect{100, 80, 900, 680}));
  }
  EXPECT_TRUE(desk.IsMinimised(id)) << "asked afresh once released";
  ShowWindow(game.Get(), SW_RESTORE);
  Pump();
  {
    // A second scope must start empty; answers left from the first would still give a width of
    // 800.
    const HeldWindowAnswers held(desk);
    EXPECT_FALSE(desk.IsMinimised(id));
    EXPECT_EQ(desk.ClientSizeOf(id).width, 640);
    EXPECT_EQ(desk.ClientRectOnScreen(id), (ScreenRect{50, 40, 690, 520}));
  }
  const HWND gone = game.Get();
  DestroyWindow(gone);
  EXPECT_FALSE(desk.ClientRectOnScreen(ToWindowId(gone)));
  EXPECT_FALSE(desk.IsShownUnowned(ToWindowId(gone)));
}

TEST(Win32WindowSystem, CapturesWhatIsOnTheScreen) {
  Win32WindowSystem desk;
  SolidWindow game(L"Warcraft III", {200, 150, 840, 630}, RGB(30, 160, 220));
  const PixelImage image = CaptureScreenRect(desk, ScreenRect{300, 200, 400, 260});
  ASSERT_TRUE(image.IsValid());
  EXPECT_EQ(image.width, 100);
  EXPECT_EQ(image.height, 60);
  int matching = 0;
  // A COLORREF keeps red in its low byte, but the captured pixel has blue there: RGB(30, 160, 220)
  // reads as 0x1EA0DC. The mask drops the top byte, which carries no colour.
  for (uint32_t p : image.pixels) matching += (p & 0xFFFFFF) == 0x1EA0DCu;
  EXPECT_EQ(matching, 100 * 60) << "every pixel is the window's colour";
  EXPECT_FALSE(CaptureScreenRect(desk, ScreenRect{0, 0, 16385, 10}).IsValid());
}

// A windowed game dragged part way off the screen: what is still in view is
// captured as it is, the part beyond the edge is black.
TEST(Win32WindowSystem, CapturesTheVisiblePartOfAnAreaOverTheScreensEdge) {
  Win32WindowSystem desk;
  // The virtual screen spans all monitors and its origin can be negative, so the far edge is
  // origin plus size.
  const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int bottom = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // The window reaches 100 pixels past both edges and covers the whole captured area, so black
  // pixels can only come from the screen ending.
  SolidWindow game(L"Warcraft III", {right - 300, bottom - 200, right + 100, bottom + 100}, RGB(30, 160, 220));
  const PixelImage image = CaptureScreenRect(desk, ScreenRect{right - 100, bottom - 50, right + 20, bottom + 10});
  ASSERT_TRUE(image.IsValid());
  ASSERT_EQ(image.width, 120);
  ASSERT_EQ(image.height, 60);
  int inView = 0, beyond = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFF;
      // Each pixel falls under exactly one of the two conditions: 100 * 50 = 5000 in view, and
      // 7200 - 5000 = 2200 beyond.
      if (x < 100 && y < 50) inView += p == 0x1EA0DCu;
      if (x >= 100 || y >= 50) beyond += p == 0;
    }
  }
  EXPECT_EQ(inView, 100 * 50) << "the part on the screen is the window's colour";
  EXPECT_EQ(beyond, 120 * 60 - 100 * 50) << "the part beyond the edge is black";
}

TEST(Win32WindowSystem, PanelQueriesAndMove) {
  Win32WindowSystem desk;
  EXPECT_FALSE(desk.PanelVisible()) << "no panel yet";
  SolidWindow panel(L"TOVRA", {10, 10, 310, 210}, RGB(22, 27, 27));
  desk.SetPanel(panel.Get());
  // The panel ends at 310, 210, so it shares only a 10 by 10 corner with this area; partial
  // overlap already counts as covering.
  EXPECT_TRUE(PanelCoversRect(desk, ScreenRect{300, 200, 400, 300}));
  desk.MovePanel(500, 400);
  EXPECT_EQ(desk.PanelWindowRect(), (ScreenRect{500, 400, 800, 600}));
  EXPECT_FALSE(PanelCoversRect(desk, ScreenRect{300, 200, 400, 300}));
  // The window was created without extended styles, so the topmost flag can only come from
  // MovePanel.
  EXPECT_NE(GetWindowLongW(panel.Get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "moved topmost";
}

TEST(Win32CueWindow, ClickThroughAndShownWhereAsked) {
  Win32CueWindow::RegisterWindowClass(GetModuleHandleW(nullptr), nullptr);
  AppState state;
  state.cueTarget = CueTarget::Cell(2);
  Win32CueWindow cue(GetModuleHandleW(nullptr), state);
  const HWND window = FindWindowW(L"TovraHeroCue", L"游戏内操作提示");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window)) << "created hidden";
  const LONG ex = GetWindowLongW(window, GWL_EXSTYLE);
  // Layered and transparent together let mouse input fall through to windows of other programs;
  // the no-activate style keeps a click from taking the foreground from the game.
  EXPECT_NE(ex & WS_EX_TRANSPARENT, 0);
  EXPECT_NE(ex & WS_EX_LAYERED, 0);
  EXPECT_NE(ex & WS_EX_NOACTIVATE, 0);
  cue.ShowCueAt(CuePlacement{true, 120, 90, 105, 87});
  Pump();
  EXPECT_TRUE(IsWindowVisible(window));
  RECT r{};
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 87);
  // The hit test takes screen coordinates, and this point lies inside the shown cue. HTTRANSPARENT
  // passes the hit on to the window underneath.
  EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(150, 120)), HTTRANSPARENT);
  cue.HideCue();
  // Nothing is pumped in between, so the window must already be hidden when HideCue returns.
  EXPECT_FALSE(IsWindowVisible(window));
}

}  // namespace
}  // namespace tovra
