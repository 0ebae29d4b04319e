/*
 * Drives HandlePanelClick with plain coordinates and checks both the state it leaves and the
 * commands it sent. The recording commands keep the calls in order, so the last entry shows what a
 * click finally led to. A fake desktop counts captures, which shows when one was forced.
 */
#include "app/panel_click.h"

#include <gtest/gtest.h>

#include "app/recording_host_test_support.h"
#include "panel/panel_layout.h"

namespace tovra {
namespace {

using testing_support::RecordingCommands;

struct Point {
  int32_t x, y;
};
Point Centre(const PanelRect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(HandlePanelClick, TitleBarAndMenu) {
  AppState state;
  RecordingCommands c;
  HandlePanelClick(state, c, 1100, 20);
  EXPECT_EQ(c.host.calls.back(), "close");
  HandlePanelClick(state, c, 1040, 20);
  EXPECT_EQ(c.host.calls.back(), "minimise");
  HandlePanelClick(state, c, 990, 20);
  EXPECT_TRUE(state.menuOpen);
  // Item 5 is only a label, so its last call is the refit from closing the menu. For item 4 the
  // dialog comes last, which shows that no refit followed it.
  const struct {
    int item;
    const char* call;
  } items[] = {{0, "open-screenshot"}, {1, "calibrate"}, {3, "minimise"}, {4, "path-dialog"}, {5, "refit"}};
  for (const auto& i : items) {
    state.menuOpen = true;
    // The point lies half way down the item: item 3 spans 135 to 164 and is clicked at 150.
    HandlePanelClick(state, c, 1000, 42 + 31 * i.item + 15);
    EXPECT_FALSE(state.menuOpen);
    EXPECT_EQ(c.host.calls.back(), i.call) << i.item;
  }
  state.menuOpen = true;
  HandlePanelClick(state, c, 100, 300);
  EXPECT_FALSE(state.menuOpen) << "a click elsewhere closes the menu";
}

TEST(HandlePanelClick, MenuItemTwoPausesResumesAndLeavesTestMode) {
  AppState state;
  RecordingCommands c;
  // Opens the menu directly in the state, then clicks at y 119, inside item 2's span of 104 to
  // 133.
  auto item2 = [&] {
    state.menuOpen = true;
    HandlePanelClick(state, c, 1000, 42 + 31 * 2 + 15);
  };
  item2();
  EXPECT_TRUE(state.capturePaused);
  EXPECT_EQ(state.statusTitle, L"监听已暂停 · 保留上次结果");
  // The game appears only after the pause, so the single capture counted below belongs to the
  // resume.
  c.desk.AddGame();
  item2();
  EXPECT_FALSE(state.capturePaused);
  EXPECT_EQ(c.desk.captures, 1) << "resuming forces a capture";
  state.screenshotTestMode = true;
  // Two pixels for a 2 by 1 picture, so that the invalid image afterwards shows it was dropped.
  state.testScreenshot = PixelImage{2, 1, {1, 2}};
  state.currentGrid.originX = 0.1;
  item2();
  EXPECT_FALSE(state.screenshotTestMode);
  EXPECT_FALSE(state.testScreenshot.IsValid());
  EXPECT_EQ(c.host.Count("reload-settings"), 1);
  EXPECT_EQ(state.currentGrid.originX, kDefaultGrid.originX);
  EXPECT_EQ(c.desk.captures, 2) << "leaving test mode forces a capture";
}

TEST(HandlePanelClick, LocalChoicesToggleTheCue) {
  AppState state;
  RecordingCommands c;
  // Only detected slots can be clicked as cells, so slot 5 has to be in the detection first.
  state.currentDetection.slots.push_back(SlotImage{5, 1, 1, {0}});
  const Point random = Centre(ButtonRect(state, 0, 0));
  const Point skin = Centre(ButtonRect(state, 0, 2));
  const Point cell5 = Centre(LocalCandidateRect(state, 5));
  HandlePanelClick(state, c, random.x, random.y);
  EXPECT_EQ(state.cueTarget, CueTarget::Random());
  HandlePanelClick(state, c, random.x, random.y);
  EXPECT_EQ(state.cueTarget, CueTarget::None()) << "a second click clears it";
  HandlePanelClick(state, c, cell5.x, cell5.y);
  EXPECT_EQ(state.cueTarget, CueTarget::Cell(5));
  EXPECT_EQ(state.cueSelectedAt, 4242u);
  // The button's place was worked out while the row was shown, so the click lands where the button
  // used to be.
  state.showSkinRow = false;
  HandlePanelClick(state, c, skin.x, skin.y);
  EXPECT_EQ(state.cueTarget, CueTarget::Cell(5)) << "a hidden skin button does not react";
  state.session.localUserId = 7;
  // The entry has the local user's id, 7. HandlePanelClick then returns before it tests any
  // button, and the earlier choice stays.
  state.session.players.push_back(SessionPlayer{7, 0x48393036, 1, 1, 0, 1, L"", L""});
  HandlePanelClick(state, c, random.x, random.y);
  EXPECT_EQ(state.cueTarget, CueTarget::Cell(5)) << "after the local pick no row reacts";
}

}  // namespace
}  // namespace tovra
