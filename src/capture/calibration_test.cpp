/*
 * Drives the calibration rules without any real window: a drag is turned into a grid, the live
 * start hides the panel and waits for the screen, and the overlay's end restores the state. A Rig
 * ties the application state to a fake desktop and to a host that records its calls; its Start
 * plays the waits and its Drag plays the mouse. Closing the recorded overlay runs
 * CalibrationClosed on the same state, so whatever a test checks after a drag is the state after
 * the close. The last test paints from a hand-made state and needs no Rig.
 */
#include "capture/calibration.h"

#include <gtest/gtest.h>

#include "state/recording_host_test_support.h"
#include "capture/calibration_paint.h"
#include "capture/fake_window_system_test_support.h"
#include "panel/recording_canvas.h"
#include "testing/test_images.h"

namespace tovra {
namespace {

using testing_support::FakeWindowSystem;
using testing_support::RecordingHost;

// Stands in for the overlay window and logs the calls whose order matters. The state pointer must
// be set before an overlay closes, because closing dereferences it.
class RecordingCalibration : public CalibrationHost {
 public:
  std::vector<std::string> calls;
  bool open = false;
  std::vector<GridGeometry> saved;
  AppState* state = nullptr;
  bool CalibrationOpen() override { return open; }
  void HideMainWindow() override { calls.push_back("hide-main"); }
  void ShowMainWindowNoActivate() override { calls.push_back("show-main"); }
  void OpenCalibrationOverlay() override {
    calls.push_back("open");
    open = true;
  }
  void CloseCalibrationOverlay() override {
    calls.push_back("close");
    // Cleared before the report, as the real window clears its handle before calling
    // CalibrationClosed, so that code run from there already sees the overlay as closed.
    open = false;
    CalibrationClosed(*state, *this);  // the window's destruction reports back
  }
  // Only raises a flag instead of calling ContinueCalibration, so a test can stop between the hide
  // and the freeze, and repeated waits do not nest.
  void WaitForScreen() override {
    calls.push_back("wait");
    waiting = true;
  }
  bool waiting = false;
  void SaveGrid(const GridGeometry& grid) override { saved.push_back(grid); }
  void RepaintCalibration() override { calls.push_back("repaint"); }
};

// The bottom limit covers three rows although the drag spans two, so the grid reaches 2.945 /
// 1.945 = 1.514 times the dragged height. From y = 1036, a height of 43 ends near 1101.1, within
// 1.02 * 1080 = 1101.6; from 1035, a height of 44 ends near 1101.62 and is refused. To the right
// the limit is 1.001 * 1920 = 1921.92, so 1919 passes and 1930 does not.
TEST(GridFromDrag, SizesAndLimits) {
  struct Case {
    const char* label;
    int32_t x0, y0, x1, y1;
    bool accepted;
  };
  const Case cases[] = {
      {"80 x 40", 1000, 700, 1080, 740, true},
      {"79 wide", 1000, 700, 1079, 740, false},
      {"39 high", 1000, 700, 1080, 739, false},
      {"dragged up and left", 1080, 740, 1000, 700, true},
      {"a plain click", 1000, 700, 1000, 700, false},
      {"right edge on the last column", 1519, 800, 1919, 900, true},
      {"bottom edge on the last row, 43 high", 1400, 1036, 1700, 1079, true},
      {"bottom edge on the last row, 44 high", 1400, 1035, 1700, 1079, false},
      {"past the right edge", 1600, 800, 1930, 900, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GridFromDrag(c.x0, c.y0, c.x1, c.y1, 1920, 1080).has_value(), c.accepted) << c.label;
  }
}

// The drag is 397 x 155 pixels. Its width is three steps plus a cell of 0.866 step, hence 3.866;
// its height is one step plus a cell of 0.945 step, hence 1.945. All six values are fractions of
// the picture, not pixels.
TEST(GridFromDrag, TheSixNumbers) {
  const std::optional<GridGeometry> g = GridFromDrag(1483, 845, 1880, 1000, 1920, 1080);
  ASSERT_TRUE(g);
  EXPECT_DOUBLE_EQ(g->originX, 1483.0 / 1920);
  EXPECT_DOUBLE_EQ(g->originY, 845.0 / 1080);
  EXPECT_DOUBLE_EQ(g->stepX, 397 / 3.866 / 1920);
  EXPECT_DOUBLE_EQ(g->stepY, 155 / 1.945 / 1080);
  EXPECT_DOUBLE_EQ(g->cellWidth, 0.866 * g->stepX);
  EXPECT_DOUBLE_EQ(g->cellHeight, 0.945 * g->stepY);
  // The right edge of the fourth cell lands on the drag's right edge.
  EXPECT_NEAR((g->originX + 3 * g->stepX + g->cellWidth) * 1920, 1880, 1e-6);
}

// One live scene per test: a full HD screen with game window 7 already chosen. The calibration
// host points into this object's own state, so a Rig is used where it was built and not copied.
struct Rig {
  AppState state;
  RecordingHost host;
  FakeWindowSystem desk;
  RecordingCalibration calibration;
  Rig() {
    calibration.state = &state;
    desk.screen = testing_support::TestPattern(1920, 1080);
    desk.AddGame(7);
    desk.panelVisible = false;  // not over the game unless a test puts it there
    state.gameWindow = 7;
  }
  // Starts, then lets each wait for the screen pass until the overlay opens or
  // the start gives up; how many waits it took.
  int Start() {
    StartCalibration(state, host, calibration, desk);
    int waits = 0;
    while (calibration.waiting) {
      // Cleared before the call, since ContinueCalibration may ask for another wait; clearing it
      // afterwards would lose that request and end the loop early.
      calibration.waiting = false;
      ++waits;
      ContinueCalibration(state, calibration, desk);
    }
    return waits;
  }
  // The move only reaches the midpoint, so the far corner of the grid must come from the button-up
  // position. Accepted or refused, the overlay is closed and the frozen picture released on
  // return.
  void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    CalibrationButtonDown(state, x0, y0);
    CalibrationMouseMove(state, calibration, (x0 + x1) / 2, (y0 + y1) / 2);
    FinishCalibration(state, host, calibration, x1, y1);
  }
};

TEST(StartCalibration, LiveFreezesTheClientArea) {
  Rig rig;
  rig.desk.Find(7)->client = {100, 50, 1380, 770};
  EXPECT_EQ(rig.Start(), 1);
  // The second hide comes from ContinueCalibration, which hides again in case a hotkey showed the
  // panel during the wait.
  EXPECT_EQ(rig.calibration.calls, (std::vector<std::string>{"hide-main", "wait", "hide-main", "open"}));
  EXPECT_EQ(rig.state.calibrationRect, (ScreenRect{100, 50, 1380, 770}));
  ASSERT_TRUE(rig.state.calibrationImage.IsValid());
  EXPECT_EQ(rig.state.calibrationImage.width, 1280);
  // The client area starts at (100, 50) on a screen 1920 wide, so its first pixel is screen pixel
  // 50 * 1920 + 100 = 96100.
  EXPECT_EQ(rig.state.calibrationImage.pixels[0], rig.desk.screen.pixels[50 * 1920 + 100]);
  rig.calibration.calls.clear();
  rig.Start();
  EXPECT_TRUE(rig.calibration.calls.empty()) << "a second start while open does nothing";
}

// A hidden window stays on the screen until what was under it is drawn
// again; the frozen picture must show the game there, not our panel.
TEST(StartCalibration, WaitsUntilTheScreenNoLongerShowsThePanel) {
  struct Case {
    const char* label;
    int redrawnAfter;  // captures after the hide until the game is drawn where the panel stood
    int waits;
    bool gameUnderPanel;
  };
  // The first wait is unconditional and up to kMaxScreenWaits (20) more may follow, so a panel
  // that never disappears costs 21. With three stale captures the fourth one shows the game, which
  // makes four waits.
  const Case cases[] = {
      {"drawn at once", 0, 1, true},
      {"drawn after three captures", 3, 4, true},
      {"never drawn: the start gives up and opens", 1000, 21, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.desk.panelVisible = true;
    const PixelImage game = rig.desk.screen;
    // The panel's face where it stands, over the game.
    const ScreenRect panel = rig.desk.panel;
    for (int32_t y = panel.top; y < panel.bottom; ++y) {
      for (int32_t x = panel.left; x < panel.right; ++x) rig.desk.screen.pixels[y * 1920 + x] = 0xFF161B1B;
    }
    int capturesAfterHide = -1;  // the first capture is the one before the hide
    rig.desk.beforeCapture = [&](testing_support::FakeWindowSystem& desk) {
      // The comparison uses the count before the increment: the capture before the hide compares
      // -1 and never matches, and the first one after it compares 0.
      if (capturesAfterHide++ == c.redrawnAfter) desk.screen = game;
    };
    EXPECT_EQ(rig.Start(), c.waits) << c.label;
    EXPECT_TRUE(rig.calibration.open) << c.label;
    ASSERT_TRUE(rig.state.calibrationImage.IsValid()) << c.label;
    const size_t at = static_cast<size_t>(panel.top + 10) * 1920 + panel.left + 10;
    EXPECT_EQ(rig.state.calibrationImage.pixels[at] == game.pixels[at], c.gameUnderPanel) << c.label;
    EXPECT_FALSE(rig.state.calibrationPanelPixels.IsValid()) << c.label << ": the panel's pixels are let go";
    // The panel must stay hidden while the overlay is open; only the close or a failed freeze
    // brings it back.
    EXPECT_EQ(std::count(rig.calibration.calls.begin(), rig.calibration.calls.end(), "show-main"), 0) << c.label;
  }
}

TEST(StartCalibration, TheMenuClosesAndTheCueHidesBeforeTheFreeze) {
  Rig rig;
  rig.state.menuOpen = true;
  rig.state.cueVisible = true;
  // Called directly rather than through Rig::Start, so the scene stays in the waiting phase. The
  // second call is then stopped by calibrationStarting, as no overlay is open yet.
  StartCalibration(rig.state, rig.host, rig.calibration, rig.desk);
  EXPECT_FALSE(rig.state.menuOpen);
  EXPECT_FALSE(rig.state.cueVisible);
  EXPECT_NE(std::find(rig.host.calls.begin(), rig.host.calls.end(), "hide-cue"), rig.host.calls.end());
  rig.calibration.calls.clear();
  StartCalibration(rig.state, rig.host, rig.calibration, rig.desk);
  EXPECT_TRUE(rig.calibration.calls.empty()) << "a second start while the first waits does nothing";
}

TEST(CalibrationClosed, ThePanelIsRaisedOnTheNextTicks) {
  Rig rig;
  // Set to true first, so that the false expected below can only come from CalibrationClosed.
  rig.state.gameInFront = true;
  rig.Start();
  rig.Drag(1000, 700, 1000, 700);  // refused: the overlay closes
  EXPECT_FALSE(rig.state.gameInFront) << "the game's return to the front raises the panel";
  EXPECT_GT(rig.state.panelRaisesLeft, 0);
  EXPECT_EQ(rig.calibration.calls.back(), "show-main");
}

TEST(CalibrationClosed, APanelHiddenWithF8StaysHidden) {
  for (const bool hiddenByF8 : {false, true}) {
    Rig rig;
    rig.state.panelHiddenByHotkey = hiddenByF8;
    rig.Start();
    // Closes without FinishCalibration, so no grid is judged and only the closing rules act on the
    // panel.
    rig.calibration.CloseCalibrationOverlay();  // Esc
    const bool shown = std::find(rig.calibration.calls.begin(), rig.calibration.calls.end(), "show-main") !=
                       rig.calibration.calls.end();
    EXPECT_EQ(shown, !hiddenByF8);
    EXPECT_EQ(rig.state.panelHiddenByHotkey, hiddenByF8) << "only F8 changes it";
  }
}

TEST(StartCalibration, RefusalsAndTheirStatus) {
  struct Case {
    const char* label;
    std::function<void(Rig&)> arrange;
    std::wstring title;  // empty: no status, the main window comes back
  };
  const Case cases[] = {
      {"no game", [](Rig& r) { r.state.gameWindow = 0; }, L"请先打开游戏再校准"},
      {"minimised game", [](Rig& r) { r.desk.Find(7)->minimised = true; }, L"请先打开游戏再校准"},
      {"empty client",
       [](Rig& r) {
         r.desk.Find(7)->reportedClient = ScreenRect{5, 5, 5, 5};
       },
       L"请先打开游戏再校准"},
      {"capture fails", [](Rig& r) { r.desk.captureFails = true; }, L""},
      {"screenshot larger than the work area",
       [](Rig& r) {
         r.state.screenshotTestMode = true;
         r.state.testScreenshot = testing_support::TestPattern(1920, 1080);
       },
       L"图片大于当前屏幕"},
  };
  for (const Case& c : cases) {
    Rig rig;
    c.arrange(rig);
    // A failed capture is noticed in ContinueCalibration, which has no panel host and sets no
    // status, so the old title must survive.
    const std::wstring before = rig.state.statusTitle;
    rig.Start();
    EXPECT_FALSE(rig.calibration.open) << c.label;
    EXPECT_EQ(rig.state.statusTitle, c.title.empty() ? before : c.title) << c.label;
    // Only the failed capture happens after the panel was hidden, so it alone has to show it
    // again; the other refusals return before the hide.
    if (c.title.empty()) {
      EXPECT_EQ(rig.calibration.calls.back(), "show-main") << c.label;
    }
  }
}

TEST(FinishCalibration, LiveAcceptSavesAndResetsTheFrame) {
  Rig rig;
  rig.state.lastFrameHash = 99;
  rig.state.sameFrameCount = 5;
  rig.Start();
  // This drag fits: its right edge is 1880 of 1920, and the third row ends near 845 + 155 * 1.514
  // = 1079.7 of 1080.
  rig.Drag(1483, 845, 1880, 1000);
  ASSERT_EQ(rig.calibration.saved.size(), 1u);
  EXPECT_DOUBLE_EQ(rig.state.currentGrid.originX, 1483.0 / 1920);
  EXPECT_DOUBLE_EQ(rig.calibration.saved[0].stepY, rig.state.currentGrid.stepY);
  EXPECT_EQ(rig.state.lastFrameHash, 0u);
  EXPECT_EQ(rig.state.sameFrameCount, 0);
  EXPECT_FALSE(rig.calibration.open);
  EXPECT_EQ(rig.calibration.calls.back(), "show-main");
  EXPECT_FALSE(rig.state.calibrationImage.IsValid()) << "the frozen picture is let go";
}

TEST(FinishCalibration, RejectKeepsTheGrid) {
  // A plain click, a drag 79 wide, and one 79 high that is large enough but starts too low: its
  // third row would end near 1000 + 79 * 1.514 = 1119.6, past 1101.6.
  for (auto drag : {std::array<int32_t, 4>{1000, 700, 1000, 700}, std::array<int32_t, 4>{1000, 700, 1079, 800},
                    std::array<int32_t, 4>{1400, 1000, 1700, 1079}}) {
    Rig rig;
    rig.Start();
    rig.Drag(drag[0], drag[1], drag[2], drag[3]);
    EXPECT_EQ(rig.state.statusTitle, L"校准范围无效");
    EXPECT_EQ(rig.state.statusDetail, L"请框选右下角前两行全部 8 格（含空格），不要包含最下面功能按钮。");
    EXPECT_DOUBLE_EQ(rig.state.currentGrid.originX, kDefaultGrid.originX);
    EXPECT_TRUE(rig.calibration.saved.empty());
    EXPECT_FALSE(rig.calibration.open);
  }
}

TEST(FinishCalibration, ScreenshotModeRedetectsAndSavesNothing) {
  Rig rig;
  rig.state.screenshotTestMode = true;
  rig.state.testScreenshot = testing_support::TestPattern(1280, 720);
  // A test screenshot opens the overlay at once with no wait, since nothing has to be captured
  // from the screen.
  rig.Start();
  EXPECT_EQ(rig.state.calibrationRect, (ScreenRect{0, 0, 1280, 720}));
  rig.Drag(989, 563, 1254, 667);
  EXPECT_TRUE(rig.calibration.saved.empty());
  EXPECT_NE(rig.state.currentGrid.originX, kDefaultGrid.originX);
  // Only the start of the title is compared, because what follows depends on what detection finds
  // in the pattern.
  EXPECT_EQ(rig.state.statusTitle.rfind(L"截图校准 · 截到 ", 0), 0u) << "detection ran again";
}

TEST(PaintCalibration, PictureBoxAndDragOutline) {
  AppState state;
  state.calibrationImage = testing_support::TestPattern(1280, 720);
  state.calibrationDragging = true;
  // The drag runs from the upper right to the lower left, so the outline expected below checks
  // that the corners are put in order: left 100, right 300.
  state.dragStartX = 300;
  state.dragStartY = 200;
  state.dragCurrentX = 100;
  state.dragCurrentY = 400;
  testing_support::RecordingCanvas canvas;
  PaintCalibration(canvas, state);
  ASSERT_EQ(canvas.ops.size(), 5u);
  EXPECT_EQ(canvas.ops[0].kind, testing_support::CanvasOp::kImage);
  EXPECT_EQ(canvas.ops[0].rect, (PanelRect{0, 0, 1280, 720}));
  EXPECT_EQ(canvas.ops[1].rect, (PanelRect{20, 20, 900, 85}));
  EXPECT_EQ(canvas.ops[1].rgb, 0x161B1Bu);
  EXPECT_EQ(canvas.ops[2].text, L"框选右下角前两行全部 8 格的外沿（包含空格）");
  EXPECT_EQ(canvas.ops[2].rect, (PanelRect{35, 25, 885, 52}));
  EXPECT_EQ(canvas.ops[2].weight, kFontWeightSemibold);
  EXPECT_EQ(canvas.ops[3].rgb, 0xB5C1B9u);
  EXPECT_EQ(canvas.ops[4].kind, testing_support::CanvasOp::kFrame);
  EXPECT_EQ(canvas.ops[4].rect, (PanelRect{100, 200, 300, 400}));
  EXPECT_EQ(canvas.ops[4].rgb, 0x9BD7ADu);
  EXPECT_EQ(canvas.ops[4].size, 2);
  state.calibrationImage = testing_support::TestPattern(640, 480);
  state.calibrationDragging = false;
  // The canvas keeps adding to its list, so the first painting has to be dropped before the second
  // is counted.
  canvas.ops.clear();
  PaintCalibration(canvas, state);
  EXPECT_EQ(canvas.ops.size(), 4u) << "no outline without a drag";
  // The box ends 20 pixels before the edge of a 640 wide picture, while on the 1280 wide one above
  // it stops at 900.
  EXPECT_EQ(canvas.ops[1].rect, (PanelRect{20, 20, 620, 85})) << "the box follows a narrow picture";
}

}  // namespace
}  // namespace tovra
