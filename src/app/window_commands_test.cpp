/*
 * Drives the window-level commands (panel sizing, hotkeys, minimise and tray choices, the main
 * tick) against a plain AppState and recording doubles. The doubles log each host call they get as
 * a short string, so a test can compare which calls were made and in what order. State carries
 * over between the steps of a test, while the call list is cleared where a step needs its own log.
 */
#include "app/window_commands.h"

#include <gtest/gtest.h>

#include "app/main_tick.h"
#include "app/recording_host_test_support.h"
#include "testing/test_images.h"

namespace tovra {
namespace {

using testing_support::RecordingCommands;

TEST(PanelSized, MinimisingHidesTheCueAndADragSetsTheScales) {
  struct Case {
    const char* label;
    bool minimised;
    bool resizing;
    int32_t width, height;
    std::vector<std::string> calls;
    double widthScale, heightScale;
  };
  // The minimised rows pass a size of 0 x 0 and still expect scales of 1.0, so a minimise must not
  // be read as a resize, even in the middle of a drag. The last two rows share 560 x 325 and
  // differ only in userResizing: the scales follow the player's drag, not a size the system sets.
  const Case cases[] = {
      {"minimised", true, false, 0, 0, {"hide-cue"}, 1.0, 1.0},
      {"minimised mid-drag", true, true, 0, 0, {"hide-cue"}, 1.0, 1.0},
      {"dragged to half size", false, true, 560, 325, {"layout-controls", "repaint"}, 0.55, 0.55},
      {"sized by the system", false, false, 560, 325, {}, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    AppState state;
    testing_support::RecordingHost host;
    // A target is set so that a minimise which dropped it, instead of only hiding the cue, would
    // show up below.
    state.cueTarget = CueTarget::Cell(3);
    state.cueVisible = true;
    state.userResizing = c.resizing;
    PanelSized(state, host, c.minimised, c.width, c.height);
    EXPECT_EQ(host.calls, c.calls) << c.label;
    EXPECT_EQ(state.cueVisible, !c.minimised) << c.label;
    EXPECT_EQ(state.cueTarget, CueTarget::Cell(3)) << c.label << ": the panel's return brings the cue back";
    EXPECT_DOUBLE_EQ(state.panelWidthScale, c.widthScale) << c.label;
    EXPECT_DOUBLE_EQ(state.panelHeightScale, c.heightScale) << c.label;
  }
}

TEST(HandleHotkey, F8HidesAndShowsWithTheCue) {
  AppState state;
  RecordingCommands c;
  state.cueVisible = true;
  HandleHotkey(state, c, kHotkeyToggle);
  EXPECT_TRUE(state.panelHiddenByHotkey);
  EXPECT_FALSE(state.cueVisible);
  EXPECT_EQ(c.host.calls, (std::vector<std::string>{"hide-main", "hide-cue"}));
  // Without this the second comparison would also see the calls of the first press.
  c.host.calls.clear();
  HandleHotkey(state, c, kHotkeyToggle);
  EXPECT_FALSE(state.panelHiddenByHotkey);
  EXPECT_EQ(c.host.calls, (std::vector<std::string>{"show-main", "update-cue"}));
}

// While the overlay has the screen, F8 only records the choice: showing the
// panel then would put it over the frozen picture.
TEST(HandleHotkey, F8DuringCalibrationOnlyRecordsTheChoice) {
  // Exactly one of the two conditions holds in each pass, so each has to hold the panel back by
  // itself.
  for (const bool starting : {true, false}) {
    AppState state;
    RecordingCommands c;
    state.calibrationStarting = starting;
    c.calibrationOpen = !starting;
    HandleHotkey(state, c, kHotkeyToggle);
    EXPECT_TRUE(state.panelHiddenByHotkey);
    EXPECT_TRUE(c.host.calls.empty()) << (starting ? "starting" : "open");
  }
}

TEST(HandleHotkey, F9ResumesAndForcesACapture) {
  AppState state;
  RecordingCommands c;
  // The forced capture needs both a game window and a screen to copy from.
  c.desk.AddGame();
  c.desk.screen = testing_support::TestPattern(1920, 1080);
  state.capturePaused = true;
  HandleHotkey(state, c, kHotkeyCapture);
  EXPECT_FALSE(state.capturePaused);
  EXPECT_EQ(c.desk.captures, 1);
  EXPECT_EQ(state.sameFrameCount, 0);
  // The screen has not changed since the first press, so this capture repeats the last picture and
  // the count goes from 0 to 1.
  HandleHotkey(state, c, kHotkeyCapture);
  EXPECT_EQ(c.desk.captures, 2);
  EXPECT_EQ(state.sameFrameCount, 1) << "the same picture, detected because forced";
}

TEST(HandleHotkey, F9InScreenshotModeRescansAndCtrlAltF9Calibrates) {
  AppState state;
  RecordingCommands c;
  state.screenshotTestMode = true;
  state.testScreenshot = testing_support::TestPattern(1280, 720);
  HandleHotkey(state, c, kHotkeyCapture);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the number
  // of slots found in the pattern is left open.
  EXPECT_EQ(state.statusTitle.rfind(L"截图重扫 · 截到 ", 0), 0u);
  // The rescan works on the stored screenshot, so the desktop is not captured.
  EXPECT_EQ(c.desk.captures, 0);
  HandleHotkey(state, c, kHotkeyCalibrate);
  EXPECT_EQ(c.host.calls.back(), "calibrate");
}

TEST(WindowCommands, MinimiseShowAndTheTray) {
  AppState state;
  RecordingCommands c;
  state.menuOpen = true;
  state.cueVisible = true;
  MinimisePanel(state, c);
  EXPECT_FALSE(state.menuOpen);
  EXPECT_FALSE(state.cueVisible);
  EXPECT_EQ(c.host.calls, (std::vector<std::string>{"hide-cue", "minimise-main"}));
  // The panel is marked as hidden with F8, because the tray's show entry has to undo that too.
  state.panelHiddenByHotkey = true;
  c.host.calls.clear();
  RunTrayMenuChoice(state, c, kTrayMenuShow);
  EXPECT_FALSE(state.panelHiddenByHotkey);
  EXPECT_EQ(c.host.calls, (std::vector<std::string>{"restore-main", "refit"}));
  // The list is not cleared after the show entry, so a size of 2 means that this choice added
  // nothing.
  RunTrayMenuChoice(state, c, 0);
  EXPECT_EQ(c.host.calls.size(), 2u) << "a dismissed menu does nothing";
  RunTrayMenuChoice(state, c, kTrayMenuExit);
  EXPECT_EQ(c.host.calls.back(), "close");
  const struct {
    uint32_t message;
    TrayAction action;
  } events[] = {{0x0202, TrayAction::kShowPanel}, {0x0203, TrayAction::kShowPanel}, {0x0205, TrayAction::kMenu},
                {0x007B, TrayAction::kMenu},      {0x0200, TrayAction::kNone},      {0x0201, TrayAction::kNone}};
  // The message is printed in decimal on failure: 0x0202 appears as 514.
  for (const auto& e : events) EXPECT_EQ(TrayActionFor(e.message), e.action) << e.message;
}

TEST(MainTick, StepsInOrderAndTheCalibrationSkip) {
  AppState state;
  RecordingCommands c;  // no game window: each capture step only sets its status
  int snapshots = 0;
  // Counts how often the logs are read and leaves its arguments alone; each tick is expected to
  // call it once.
  const SessionSnapshot logs = [&](GameSession&, int32_t&) {
    ++snapshots;
    return false;
  };
  MainTick(state, logs, c);
  EXPECT_EQ(snapshots, 1);
  EXPECT_EQ(state.statusDetail, L"打开游戏，或使用“截图测试”查看识别效果。") << "the capture step ran";
  EXPECT_EQ(state.tickCounter, 1);
  state.cueVisible = true;
  c.host.calls.clear();
  MainTick(state, logs, c);
  EXPECT_EQ(c.host.calls, (std::vector<std::string>{"repaint-cue", "update-cue"})) << "the pulse, then the placement";
  // These are ticks 3 to 8. The counter runs 1 to 7 and the eighth tick brings it back to 0.
  for (int i = 0; i < 6; ++i) MainTick(state, logs, c);
  EXPECT_EQ(state.tickCounter, 0) << "wraps after 7";
  c.calibrationOpen = true;
  c.host.calls.clear();
  // A marker text: with no game window a capture step would replace it with its own status.
  state.statusDetail = L"calibrating";
  MainTick(state, logs, c);
  // 1 + 1 + 6 + 1 ticks so far, the calibrating one included.
  EXPECT_EQ(snapshots, 9) << "the logs are still read";
  EXPECT_EQ(state.statusDetail, L"calibrating") << "no capture while calibrating";
  // A full tick from 0 would have left 1, as the first one did, so the calibrating tick does not
  // count.
  EXPECT_EQ(state.tickCounter, 0);
  EXPECT_TRUE(c.host.calls.empty());
}

}  // namespace
}  // namespace tovra
