/*
 * Checks the window search, the capture area and the capture tick against a scripted desktop, so
 * no real window or screen is needed. LiveRig joins the application state, a recording host and
 * that desktop, and paints a rendered game scene where the game's client area lies. The tick keeps
 * its window, picture hash and repeat counter in the state, so what a tick does depends on the
 * ticks before it; unforced tests need two ticks on an unchanged picture before candidates appear.
 * CueOnScreen builds on LiveRig and draws our own cue into the desktop, to show that the pulsing
 * frame disturbs neither the hash nor the candidates.
 */
#include "capture/game_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "state/recording_host_test_support.h"
#include "capture/cue_overlay.h"
#include "capture/frame_hash.h"
#include "capture/fake_window_system_test_support.h"
#include "scene/game_scene.h"
#include "testing/test_images.h"

namespace tovra {
namespace {

using testing_support::FakeWindowSystem;
using testing_support::RecordingHost;

TEST(FindGameWindow, TitleOwnerVisibilityAndSize) {
  struct Case {
    const char* label;
    std::wstring title;
    ScreenRect client;
    bool visible, owned, minimised;
    bool found;
  };
  // Each rejected row fails a single condition, so a failure names the rule that broke. The two
  // 320 x 240 rows differ only in the minimised flag: the search accepts a minimised window before
  // it asks for the size.
  const Case cases[] = {
      {"1024 x 768", L"Warcraft III", {0, 0, 1024, 768}, true, false, false, true},
      {"exactly warcraft", L"Warcraft", {0, 0, 800, 600}, true, false, false, true},
      {"upper case", L"WARCRAFT III", {0, 0, 800, 600}, true, false, false, true},
      {"Chinese title", L"魔兽争霸 III", {0, 0, 800, 600}, true, false, false, true},
      {"inside a longer title", L"[11] Warcraft III - 冰封王座", {0, 0, 800, 600}, true, false, false, true},
      {"Warcraft II", L"Warcraft II", {0, 0, 800, 600}, true, false, false, false},
      {"warcraft with more", L"Warcraft Editor", {0, 0, 800, 600}, true, false, false, false},
      {"320 x 240", L"Warcraft III", {0, 0, 320, 240}, true, false, false, false},
      {"320 x 240 minimised", L"Warcraft III", {0, 0, 320, 240}, true, false, true, true},
      {"400 x 300", L"Warcraft III", {0, 0, 400, 300}, true, false, false, true},
      {"399 wide", L"Warcraft III", {0, 0, 399, 300}, true, false, false, false},
      {"invisible", L"Warcraft III", {0, 0, 1024, 768}, false, false, false, false},
      {"owned", L"Warcraft III", {0, 0, 1024, 768}, true, true, false, false},
  };
  for (const Case& c : cases) {
    FakeWindowSystem desk;
    // An ordinary window lies on top, so the search has to pass over a foreign title before it
    // reaches window 9.
    desk.windows.push_back({3, L"记事本", true, false, false, {0, 0, 1024, 768}, {}});
    desk.windows.push_back({9, c.title, c.visible, c.owned, c.minimised, c.client, {}});
    EXPECT_EQ(FindGameWindow(desk), c.found ? WindowId{9} : WindowId{0}) << c.label;
  }
}

// The list runs from the topmost window down. Window 1 has the right title but fails the size
// test, so the search goes on and stops at window 2, although window 3 is larger.
TEST(FindGameWindow, TopmostPassingWindowWins) {
  FakeWindowSystem desk;
  desk.windows.push_back({1, L"Warcraft III", true, false, false, {0, 0, 200, 200}, {}});  // too small
  desk.windows.push_back({2, L"Warcraft III", true, false, false, {0, 0, 800, 600}, {}});
  desk.windows.push_back({3, L"Warcraft III", true, false, false, {0, 0, 1920, 1080}, {}});
  EXPECT_EQ(FindGameWindow(desk), WindowId{2});
}

TEST(CaptureArea, DefaultGridAt1080p) {
  // The margins are truncated: 1920 x 0.008 gives 15 pixels and 1080 x 0.008 gives 8. The bottom
  // is cut off at the client's edge, 1080. The second expectation is the first moved by (100, 50),
  // since only the client's origin changed.
  EXPECT_EQ(CaptureArea({0, 0, 1920, 1080}, kDefaultGrid), (ScreenRect{1468, 837, 1904, 1080}));
  EXPECT_EQ(CaptureArea({100, 50, 2020, 1130}, kDefaultGrid), (ScreenRect{1568, 887, 2004, 1130}));
}

TEST(CaptureScreenRect, RefusesSizesOutsideOneTo16384) {
  FakeWindowSystem desk;
  const struct {
    ScreenRect r;
    // The last two rows have a width of zero and of -3. The desktop here has no picture, so
    // accepted captures hold only zero pixels and still count as valid.
    bool valid;
  } cases[] = {{{0, 0, 1, 1}, true},      {{0, 0, 16384, 1}, true}, {{0, 0, 16385, 1}, false},
               {{0, 0, 1, 16385}, false}, {{5, 5, 5, 9}, false},    {{5, 5, 2, 9}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(CaptureScreenRect(desk, c.r).IsValid(), c.valid) << c.r.left << "," << c.r.right;
  }
  EXPECT_EQ(desk.captures, 2) << "refused sizes never reach the screen";
  desk.captureFails = true;
  EXPECT_FALSE(CaptureScreenRect(desk, {0, 0, 10, 10}).IsValid());
}

TEST(PanelCoversRect, VisibleAndOverlapping) {
  FakeWindowSystem desk;
  desk.panel = {100, 100, 200, 200};
  EXPECT_TRUE(PanelCoversRect(desk, {150, 150, 300, 300}));
  EXPECT_FALSE(PanelCoversRect(desk, {200, 100, 300, 200})) << "touching edges do not overlap";
  desk.panelVisible = false;
  EXPECT_FALSE(PanelCoversRect(desk, {150, 150, 300, 300}));
}

// A desktop with the game at (0, 0) showing portraits in the given cells.
struct LiveRig {
  AppState state;
  RecordingHost host;
  FakeWindowSystem desk;
  LiveRig(std::vector<int> cells = {0, 1, 2, 5}, ScreenRect client = {0, 0, 1920, 1080}) {
    desk.AddGame(7, client);
    // This is where the tick puts the panel at a uiScale of 1, 20 and 60 pixels from the client's
    // corner, with a size of 1120 x 650.
    desk.panel = {client.left + 20, client.top + 60, client.left + 1140, client.top + 710};
    Show(std::move(cells), client);
  }
  // Replaces the whole desktop picture but not the game window, so the client passed here must
  // match the one the rig was built with. Its left and top must not be negative, because they
  // serve as offsets into the picture.
  void Show(std::vector<int> cells, ScreenRect client = {0, 0, 1920, 1080}, uint32_t seed = 1) {
    tools::SceneOptions o;
    o.width = client.Width();
    o.height = client.Height();
    o.portraitCells = std::move(cells);
    o.seed = seed;
    static const PixelImage portrait = testing_support::TestPattern(64, 64);
    const PixelImage scene = tools::RenderGameScene(o, {&portrait});
    // The picture starts at the desktop's origin and reaches to the client's right and bottom
    // edges, so screen coordinates index it directly. Whatever lies outside the client stays
    // opaque black.
    desk.screen = PixelImage{client.right, client.bottom,
                             std::vector<uint32_t>(static_cast<size_t>(client.right) * client.bottom, 0xFF000000u)};
    for (int32_t y = 0; y < scene.height; ++y) {
      std::copy_n(
          scene.pixels.begin() + static_cast<ptrdiff_t>(y) * scene.width, scene.width,
          desk.screen.pixels.begin() + static_cast<ptrdiff_t>(y + client.top) * desk.screen.width + client.left);
    }
  }
  void Tick(bool force = false) { CaptureTick(state, host, desk, force); }
  // The slot numbers in the order the detection stored them; the tests compare them with the cells
  // that were painted.
  std::vector<int32_t> Slots() const {
    std::vector<int32_t> out;
    for (const SlotImage& s : state.currentDetection.slots) out.push_back(s.slot);
    return out;
  }
};

TEST(CaptureTick, DetectsOnTheSecondStableTickThenEveryTwentieth) {
  LiveRig rig;
  std::vector<int> detectedOn;
  for (int tick = 1; tick <= 45; ++tick) {
    const uint64_t before = rig.state.lastDetectionTick;
    // A different time on each tick makes every detection visible as a change of
    // lastDetectionTick.
    rig.host.now = 1000 + static_cast<uint64_t>(tick);
    rig.Tick();
    if (rig.state.lastDetectionTick != before) detectedOn.push_back(tick);
  }
  // Tick 1 stores the new hash and returns. Tick 2 is the first repeat, with the counter still 0,
  // and detects. After that a detection needs a repeat count divisible by 20: tick 21 is repeat 20
  // and tick 41 is repeat 40.
  EXPECT_EQ(detectedOn, (std::vector<int>{2, 21, 41}));
  EXPECT_EQ(rig.Slots(), (std::vector<int32_t>{0, 1, 2, 5}));
  EXPECT_EQ(rig.state.statusTitle, L"实时截图 · 截到 4 个英雄槽");
  EXPECT_TRUE(rig.state.statusIsLiveResult);
}

TEST(CaptureTick, ForceDetectsEveryTickAndAChangingPictureWaits) {
  LiveRig rig;
  for (int tick = 1; tick <= 3; ++tick) {
    rig.host.now = 5000 + static_cast<uint64_t>(tick);
    rig.Tick(true);
    EXPECT_EQ(rig.state.lastDetectionTick, rig.host.now) << "forced tick " << tick;
  }
  // The new picture resets the repeat counter, so the next unforced tick only stores the hash and
  // the old slots stay until the tick after it.
  rig.Show({3, 4});
  rig.Tick();
  EXPECT_EQ(rig.Slots(), (std::vector<int32_t>{0, 1, 2, 5})) << "a new picture is not detected at once";
  rig.Tick();
  EXPECT_EQ(rig.Slots(), (std::vector<int32_t>{3, 4})) << "detected once it held still";
}

TEST(CaptureTick, MovesThePanelUntilTheUserPlacesIt) {
  LiveRig rig({0}, {300, 200, 1580, 920});
  rig.desk.panel = {0, 0, 1120, 650};
  rig.state.uiScale = 1.5;
  rig.Tick();
  // 300 + 20 x 1.5 = 330 and 200 + 60 x 1.5 = 290. The move comes before the check for a covered
  // capture area, so this test needs no detection.
  EXPECT_EQ(rig.desk.panel.left, 330);
  EXPECT_EQ(rig.desk.panel.top, 290);
  EXPECT_EQ(rig.desk.panel.Width(), 1120) << "size kept";
  rig.Tick();
  EXPECT_EQ(rig.desk.panelMoves.size(), 1u) << "no move when already in place";
  // Set only after a tick has recorded window 7, because the tick that meets a new game window
  // clears this flag. The client then moves to (0, 0), which would pull a following panel along.
  rig.state.panelPlacedByUser = true;
  rig.desk.Find(7)->client = {0, 0, 1280, 720};
  rig.Tick();
  EXPECT_EQ(rig.desk.panelMoves.size(), 1u);
  // The tick without a game already counts as a change of window and clears the flag. The tick
  // that finds window 8 then moves the panel to 0 + 20 x 1.5 = 30.
  rig.desk.Remove(7);
  rig.Tick();
  rig.desk.AddGame(8, {0, 0, 1280, 720});
  rig.Tick();
  EXPECT_FALSE(rig.state.panelPlacedByUser) << "a new game window follows again";
  EXPECT_EQ(rig.desk.panel.left, 30);
}

// Each time, the ticks after it raise the panel again: the game's process may
// stack it over the panel after this tick's raise.
TEST(CaptureTick, RaisesThePanelWhenTheGameComesBackToTheFront) {
  LiveRig rig;
  // Applies one change, runs one tick and returns how often that tick raised the panel. The state
  // carries over between calls, so the order of the expectations below matters. The panel is not
  // in the window list here (panelId is 0), so only the game's return to the front can cause a
  // raise.
  const auto raisesAfter = [&rig](const std::function<void(FakeWindowSystem&)>& change) {
    const int before = rig.desk.panelRaises;
    // Cleared first, so that a full count afterwards can only come from this tick.
    rig.state.panelRaisesLeft = 0;
    change(rig.desk);
    rig.Tick();
    const int raises = rig.desk.panelRaises - before;
    EXPECT_EQ(rig.state.panelRaisesLeft, raises > 0 ? kPanelRaiseTicks : 0) << "raises left for the next ticks";
    return raises;
  };
  const auto nothing = [](FakeWindowSystem&) {};
  EXPECT_EQ(raisesAfter(nothing), 1) << "the game seen in front for the first time";
  EXPECT_EQ(raisesAfter(nothing), 0) << "still in front";
  EXPECT_EQ(raisesAfter([](FakeWindowSystem& d) { d.Find(7)->minimised = true; }), 0) << "minimised";
  EXPECT_EQ(raisesAfter([](FakeWindowSystem& d) { d.Find(7)->minimised = false; }), 1) << "restored";
  EXPECT_EQ(raisesAfter([](FakeWindowSystem& d) { d.foreground = 3; }), 0) << "another window in front";
  EXPECT_EQ(raisesAfter([](FakeWindowSystem& d) { d.foreground = 7; }), 1) << "activated again";
  EXPECT_EQ(raisesAfter([](FakeWindowSystem& d) {
              d.Remove(7);
              d.AddGame(8);
            }),
            1)
      << "a new game window";
}

TEST(CaptureTick, RaisesThePanelWheneverTheGameStandsAboveIt) {
  LiveRig rig;
  // The panel goes in above the game, so the list is panel, game. Its title does not match the
  // game's, so the search passes over it.
  rig.desk.windows.insert(
      rig.desk.windows.begin(),
      FakeWindowSystem::Window{99, L"TOVRA", true, false, false, {30, 60, 1150, 710}, std::nullopt});
  rig.desk.panelId = 99;
  const auto gameOnTop = [](FakeWindowSystem& d) {
    // Swaps the first two windows, which puts the game on top as long as the panel is first and
    // the game second. RaisePanel restores that order in the fake.
    std::rotate(d.windows.begin(), d.windows.begin() + 1, d.windows.begin() + 2);
  };
  const auto raisesAfter = [&rig](const std::function<void(FakeWindowSystem&)>& change) {
    const int before = rig.desk.panelRaises;
    change(rig.desk);
    rig.Tick();
    return rig.desk.panelRaises - before;
  };
  EXPECT_EQ(raisesAfter([](FakeWindowSystem&) {}), 1) << "the game seen in front for the first time";
  EXPECT_EQ(raisesAfter(gameOnTop), 1) << "the game put itself over the panel while in front";
  EXPECT_EQ(rig.desk.windows.front().id, 99u);
  EXPECT_EQ(raisesAfter([](FakeWindowSystem&) {}), 0) << "the panel is on top again";
  // With the panel hidden the stacking check gives up at once, so the game stays first in the list
  // and neither tick raises anything.
  rig.desk.panelVisible = false;
  EXPECT_EQ(raisesAfter(gameOnTop), 0) << "a hidden panel stays where it is";
  EXPECT_EQ(raisesAfter([](FakeWindowSystem&) {}), 0);
}

TEST(CaptureTick, RefusalsInOrderWithTheirStatus) {
  struct Case {
    const char* label;
    std::function<void(LiveRig&)> arrange;
    std::wstring title;
    bool candidatesKept;
  };
  // Candidates are lost only when the game window changes or a detection finds nothing; the other
  // refusals return with the old slots intact. The two grid cases put the origin closer to the
  // client's edge than the 0.8 % margin: 0.5 % of 1920 is about 10 pixels against a margin of 15,
  // so the area starts outside the client.
  const Case cases[] = {
      {"no window", [](LiveRig& r) { r.desk.Remove(7); }, L"等待 Warcraft III 窗口", false},
      {"minimised", [](LiveRig& r) { r.desk.Find(7)->minimised = true; }, L"游戏已最小化 · 数据未更新", true},
      {"in the background", [](LiveRig& r) { r.desk.foreground = 3; }, L"游戏不在前台 · 暂停采集", true},
      {"grid too far left", [](LiveRig& r) { r.state.currentGrid.originX = 0.005; }, L"采样范围超出游戏窗口", true},
      {"grid above the client", [](LiveRig& r) { r.state.currentGrid.originY = 0.001; }, L"采样范围超出游戏窗口", true},
      {"panel over the card",
       [](LiveRig& r) {
         // Without this flag the tick would move the panel back to its usual place before checking
         // whether it covers the capture area. The earlier ticks have already recorded window 7,
         // so the flag survives.
         r.state.panelPlacedByUser = true;
         r.desk.panel = {1400, 800, 2520, 1450};
       },
       L"浮窗挡住了采样区域", true},
      {"capture fails", [](LiveRig& r) { r.desk.captureFails = true; }, L"截图失败", true},
      {"window vanishes mid-tick",
       [](LiveRig& r) {
         // The first tick finds the game, loses it during the capture and reports a failed
         // capture. The second finds no window, so the waiting status is the one that remains and
         // the slots are cleared.
         r.desk.beforeCapture = [](FakeWindowSystem& d) {
           d.Remove(7);
           d.captureFails = true;
         };
       },
       L"等待 Warcraft III 窗口", false},
      {"no portraits", [](LiveRig& r) { r.Show({}); }, L"没有检测到候选头像", false},
  };
  for (const Case& c : cases) {
    LiveRig rig;
    rig.Tick();
    rig.Tick();
    ASSERT_EQ(rig.Slots().size(), 4u) << c.label;
    rig.state.cueTarget = CueTarget::Cell(1);
    rig.state.cueVisible = true;
    c.arrange(rig);
    // Two ticks are needed: an empty scene is a new picture, which the first tick only remembers
    // and the second one judges.
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(rig.state.statusTitle, c.title) << c.label;
    EXPECT_FALSE(rig.state.statusIsLiveResult) << c.label;
    EXPECT_EQ(rig.Slots().size(), c.candidatesKept ? 4u : 0u) << c.label;
  }
}

TEST(CaptureTick, HidingTheCueOnRefusal) {
  struct Case {
    const char* label;
    std::function<void(LiveRig&)> arrange;
    bool hidden;
    CueTarget cueTarget;
  };
  // Hiding the cue and dropping its target are separate. A minimised or background game hides the
  // cue but keeps the target, while a new window or an empty detection clears both. A failed
  // capture returns without touching either.
  const Case cases[] = {
      {"minimised", [](LiveRig& r) { r.desk.Find(7)->minimised = true; }, true, CueTarget::Cell(1)},
      {"background", [](LiveRig& r) { r.desk.foreground = 0; }, true, CueTarget::Cell(1)},
      {"capture fails keeps the cue", [](LiveRig& r) { r.desk.captureFails = true; }, false, CueTarget::Cell(1)},
      {"new window", [](LiveRig& r) { r.desk.Find(7)->id = 8, r.desk.foreground = 8; }, true, CueTarget::None()},
      {"no portraits", [](LiveRig& r) { r.Show({}); }, true, CueTarget::None()},
  };
  for (const Case& c : cases) {
    LiveRig rig;
    rig.Tick();
    rig.Tick();
    rig.state.cueTarget = CueTarget::Cell(1);
    rig.state.cueVisible = true;
    c.arrange(rig);
    // Forgets the calls of the two preparing ticks, so that only hides caused by the arranged
    // change are counted.
    rig.host.calls.clear();
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(!rig.state.cueVisible, c.hidden) << c.label;
    EXPECT_EQ(rig.host.Count("hide-cue") > 0, c.hidden) << c.label;
    EXPECT_EQ(rig.state.cueTarget, c.cueTarget) << c.label;
  }
}

TEST(CaptureTick, DoesNothingWhenItShouldNot) {
  struct Case {
    const char* label;
    std::function<void(LiveRig&)> arrange;
    bool captures;
  };
  const Case cases[] = {
      {"screenshot test mode", [](LiveRig& r) { r.state.screenshotTestMode = true; }, false},
      {"paused", [](LiveRig& r) { r.state.capturePaused = true; }, false},
      {"local player picked",
       [](LiveRig& r) {
         r.state.session.localUserId = 5;
         SessionPlayer p;
         p.userId = 5;
         p.heroId = 0x48303031;
         r.state.session.players.push_back(p);
       },
       false},
      {"panel minimised, no room", [](LiveRig& r) { r.desk.panelMinimised = true; }, false},
      {"panel minimised in a room",
       [](LiveRig& r) {
         r.desk.panelMinimised = true;
         r.state.roomSnapshot.roomCode = "ABCDEFGH";
       },
       true},
  };
  for (const Case& c : cases) {
    LiveRig rig;
    c.arrange(rig);
    // Forced, so a single tick is enough to capture and detect. Unforced, the first tick would
    // find no slots in any case and the second expectation would prove nothing.
    rig.Tick(true);
    EXPECT_EQ(rig.desk.captures > 0, c.captures) << c.label;
    EXPECT_EQ(rig.Slots().empty(), !c.captures) << c.label;
  }
}

// The window passes the search, then reports an empty client area.
TEST(CaptureTick, ZeroOrNegativeClientStopsWithoutStatus) {
  for (ScreenRect client : {ScreenRect{0, 0, 0, 0}, ScreenRect{100, 100, 50, 50}}) {
    LiveRig rig;
    rig.Tick();
    rig.Tick();
    // Changes only the rectangle reported on the screen. The search still sees the full 1920 x
    // 1080 size and accepts the window, so the tick gets as far as the client check and returns
    // there, even when forced. The second rectangle has a width and height of -50.
    rig.desk.Find(7)->reportedClient = client;
    const std::wstring before = rig.state.statusTitle;
    rig.Tick(true);
    EXPECT_EQ(rig.state.statusTitle, before);
    EXPECT_EQ(rig.Slots().size(), 4u);
  }
}

TEST(CaptureTick, CanvasKeepsTheGridFractionsOnAnOffsetClient) {
  LiveRig rig({1, 6}, {250, 120, 1530, 840});
  // The rig's own panel would reach x = 250 + 1140 = 1390 and y = 120 + 710 = 830, over the card
  // in the lower right of this smaller client, and the tick would stop before capturing.
  rig.desk.panel = {0, 0, 100, 100};
  rig.state.panelPlacedByUser = true;
  rig.Tick(true);
  EXPECT_EQ(rig.Slots(), (std::vector<int32_t>{1, 6}));
  const CellRectangle cell = CellRect(1280, 720, 1, kDefaultGrid);
  ASSERT_FALSE(rig.state.currentDetection.slots.empty());
  const SlotImage& s = rig.state.currentDetection.slots[0];
  EXPECT_EQ(s.width, cell.right - cell.left);
  // The slot's first pixel must be the screen pixel at the client's origin plus the cell's corner.
  // A capture placed on the canvas at the wrong offset would cut the slot from somewhere else.
  EXPECT_EQ(s.pixels[0], rig.desk.screen.pixels[static_cast<size_t>(120 + cell.top) * rig.desk.screen.width +
                                                static_cast<size_t>(250 + cell.left)]);
}

// The screen copy includes layered windows, so our own pulsing cue is in every
// capture: its frame must neither count as a changing picture nor, where it
// reaches into a neighbouring cell (the rows are 4 pixels apart at 1080p, the
// margin is 7), make the candidates look new and drop the cue.
struct CueOnScreen {
  LiveRig rig;
  PixelImage clean;
  CueRing ring;
  ScreenRect area = CaptureArea({0, 0, 1920, 1080}, kDefaultGrid);
  explicit CueOnScreen(int32_t target) {
    rig.Tick();
    rig.Tick();
    // Set after the two detecting ticks, because the first of them meets a new window and clears
    // the target. The ring below is read without a check, so the target must mark a cell.
    rig.state.cueTarget = CueTarget::Cell(target);
    rig.state.cueVisible = true;
    ring = *CueRingOnScreen(rig.state, {0, 0, 1920, 1080});
    clean = rig.desk.screen;
  }
  // As the window paints it: a 3-pixel frame 1 pixel inside its edges.
  void Draw(uint32_t colour) {
    // Starts from the picture without the cue, so a test that changes the scene must also renew
    // the clean copy.
    rig.desk.screen = clean;
    const ScreenRect o = ring.outer;
    for (int32_t y = o.top + 1; y < o.bottom - 1; ++y) {
      for (int32_t x = o.left + 1; x < o.right - 1; ++x) {
        if (x < o.left + 4 || x >= o.right - 4 || y < o.top + 4 || y >= o.bottom - 4) {
          // The row length of 1920 ties this helper to the rig's default client at (0, 0).
          rig.desk.screen.pixels[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)] = colour;
        }
      }
    }
  }
  // Hashes the captures directly, without the blanking the tick does. The two colours differ only
  // in green, 0xFF against 0x8F, which is 31 against 17 in the top five bits, so the hashes differ
  // if a sample falls on the frame.
  bool PulseIsSampled() {
    Draw(0xFF37FF5Au);
    const uint64_t bright = FrameHash(CaptureScreenRect(rig.desk, area));
    Draw(0xFF378F5Au);
    return bright != FrameHash(CaptureScreenRect(rig.desk, area));
  }
  std::vector<int> DetectionsWhilePulsing(int ticks) {
    std::vector<int> on;
    for (int tick = 1; tick <= ticks; ++tick) {
      // The colour changes on every tick, so a frame that leaked into the hash would keep
      // resetting the repeat counter.
      Draw(tick % 2 ? 0xFF37FF5Au : 0xFF378F5Au);
      const uint64_t before = rig.state.lastDetectionTick;
      rig.host.now = 2000 + static_cast<uint64_t>(tick);
      rig.Tick();
      if (rig.state.lastDetectionTick != before) on.push_back(tick);
    }
    return on;
  }
};

TEST(CaptureTick, OurOwnCueReachingIntoANeighbourDoesNotDropItself) {
  CueOnScreen cue(1);
  ASSERT_EQ(cue.rig.Slots(), (std::vector<int32_t>{0, 1, 2, 5}));
  // The margin of 7 pixels less the gap of 4 lets the ring reach 3 pixels into the row below. The
  // frame keeps 1 pixel inside the ring's edge, so two of its rows lie in cell 5.
  ASSERT_GT(cue.ring.outer.bottom - 1, CellRect(1920, 1080, 5, kDefaultGrid).top) << "the frame reaches cell 5";
  // On tick 1 the blanked margin makes the picture new once. It then holds still, which gives the
  // usual rhythm of the second tick and the twentieth repeat.
  EXPECT_EQ(cue.DetectionsWhilePulsing(25), (std::vector<int>{2, 21}));
  EXPECT_EQ(cue.rig.state.cueTarget, CueTarget::Cell(1)) << "unchanged candidates keep the cue";
  EXPECT_EQ(cue.rig.Slots(), (std::vector<int32_t>{0, 1, 2, 5}));

  cue.rig.Show({0, 1, 3, 5});
  // Without this, the next Draw would bring back the old scene and the candidates would not
  // change.
  cue.clean = cue.rig.desk.screen;
  cue.DetectionsWhilePulsing(2);
  EXPECT_EQ(cue.rig.state.cueTarget, CueTarget::None()) << "new candidates still drop it";
}

TEST(CaptureTick, OurOwnPulsingCueIsNotAChangingPicture) {
  // The capture is 436 x 243 pixels, so 32 samples per side lie about 14 and 8 pixels apart and
  // can miss a 3-pixel frame altogether. The loop looks for a cell whose frame is hit.
  int32_t sampled = -1;
  for (int32_t target = 0; target <= 7 && sampled < 0; ++target) {
    if (CueOnScreen(target).PulseIsSampled()) sampled = target;
  }
  // If no frame were sampled, the expectations below would hold even without the blanking.
  ASSERT_GE(sampled, 0) << "no cue position whose frame the picture hash sees";
  CueOnScreen cue(sampled);
  EXPECT_EQ(cue.DetectionsWhilePulsing(25), (std::vector<int>{2, 21})) << "cue on cell " << sampled;
  EXPECT_EQ(cue.rig.state.cueTarget, CueTarget::Cell(sampled));
}

}  // namespace
}  // namespace tovra
