/*
 * Checks the paint fingerprint from three sides: small visible changes must move it, an unchanged
 * face must keep it, and painting through it must forward the same drawing calls. The first tests
 * build a state, take its number, alter state, tick or surface, and compare. The last one records
 * a direct paint and a paint through the fingerprint on two canvases and compares them call by
 * call.
 */
#include "panel/paint_fingerprint.h"

#include <gtest/gtest.h>

#include <functional>

#include "panel/panel_test_state.h"
#include "panel/recording_canvas.h"

namespace tovra {
namespace {

using testing_support::JoinRoom;
using testing_support::LocalGame;
using testing_support::Slot;

constexpr uint64_t kNow = 100000;
constexpr PanelSurface kSurface{1120, 714, true, true};

// Each call starts with an empty cache, so the logo is decoded anew and two results can differ
// only through state, tick or surface.
uint64_t Fingerprint(AppState& state, uint64_t now = kNow, PanelSurface surface = kSurface) {
  PanelPaintCache cache;
  return PanelPaintFingerprint(state, now, surface, cache);
}

AppState Typical() {
  AppState state = LocalGame();
  JoinRoom(state);
  state.currentDetection.slots = {Slot(0), Slot(1, 0xFF884422), Slot(5)};
  state.statusTitle = L"实时截图 · 截到 3 个英雄槽";
  state.statusDetail = L"直接显示游戏截图 · 未进行英雄图片匹配";
  return state;
}

// A skipped repaint leaves the old face on the screen, so every change that
// shows must move the fingerprint, however small.
TEST(PanelPaintFingerprint, EveryVisibleChangeMovesIt) {
  using Step = std::function<void(AppState&, uint64_t&, PanelSurface&)>;
  const Step none = [](AppState&, uint64_t&, PanelSurface&) {};
  struct Case {
    const char* name;
    Step setup;  // the face on the screen
    Step change;
  } cases[] = {
      {"status title", none, [](AppState& s, uint64_t&, PanelSurface&) { s.statusTitle = L"截图失败"; }},
      {"one candidate pixel deep inside the crop", none,
       [](AppState& s, uint64_t&, PanelSurface&) { s.currentDetection.slots[1].pixels[64 * 32 + 32] ^= 0x000100; }},
      {"a candidate more", none,
       [](AppState& s, uint64_t&, PanelSurface&) { s.currentDetection.slots.push_back(Slot(6)); }},
      {"a player's name", none, [](AppState& s, uint64_t&, PanelSurface&) { s.session.players[0].name = L"甲乙"; }},
      {"a teammate gone inactive", none,
       [](AppState& s, uint64_t&, PanelSurface&) { s.roomSnapshot.members[1].active = false; }},
      {"the room's status highlight runs out",
       [](AppState& s, uint64_t&, PanelSurface&) {
         // The highlight holds while now is below this tick, so at kNow the line shows
         // highlighted, and the change to kNow + 1 ends it without touching the state.
         s.roomStatusLine = L"收到队友选择提示";
         s.roomStatusHighlightUntil = kNow + 1;
       },
       [](AppState&, uint64_t& now, PanelSurface&) { now = kNow + 1; }},
      {"wider window", none, [](AppState&, uint64_t&, PanelSurface& f) { f.width += 1; }},
      {"a check box control missing", none,
       [](AppState&, uint64_t&, PanelSurface& f) { f.skinCheckboxControl = false; }},
  };
  for (const Case& k : cases) {
    AppState state = Typical();
    uint64_t now = kNow;
    PanelSurface surface = kSurface;
    // Setup has to run before the first number is taken; otherwise its own effect would count as
    // the change under test.
    k.setup(state, now, surface);
    const uint64_t before = Fingerprint(state, now, surface);
    k.change(state, now, surface);
    EXPECT_NE(Fingerprint(state, now, surface), before) << k.name;
  }
}

TEST(PanelPaintFingerprint, TheSameFaceLaterGivesTheSameNumber) {
  AppState state = Typical();
  const uint64_t first = Fingerprint(state);
  EXPECT_EQ(Fingerprint(state), first) << "a second look changes nothing";
  EXPECT_EQ(Fingerprint(state, kNow + 60000), first) << "no colour bar moves, so the time does not show";
  AppState copy = Typical();
  EXPECT_EQ(Fingerprint(copy), first) << "an equal state in other storage";
}

TEST(PanelPaintFingerprint, AMovingColourBarIsAChange) {
  AppState state = Typical();
  // The bar moves only for a focused candidate, so the cue points at slot 5, which Typical()
  // provides. With a 78 pixel bar, 400 ms gives 22 pixels and 800 ms gives 45.
  state.cueTarget = CueTarget::Cell(5);
  state.cueSelectedAt = kNow;
  EXPECT_NE(Fingerprint(state, kNow + 400), Fingerprint(state, kNow + 800));
}

// The panel's real paint goes through the fingerprint pass: every call must
// reach the painted canvas unchanged and in order.
TEST(PanelPaintFingerprint, PaintsTheSameCallsAsPaintPanel) {
  AppState state = Typical();
  state.roomSnapshot.members[1].active = false;         // a dimmed row
  const PanelSurface surface{1120, 714, false, false};  // drawn check boxes
  testing_support::RecordingCanvas direct, through;
  PanelPaintCache cache;
  PaintPanel(direct, state, kNow, surface, cache);
  // Shares the cache with the direct paint, so both passes draw the same decoded logo.
  PanelPaintFingerprint(state, kNow, surface, cache, &through);
  // Without this check a kind the fixture never draws would pass the comparison below unnoticed.
  for (const auto kind :
       {testing_support::CanvasOp::kFill, testing_support::CanvasOp::kFrame, testing_support::CanvasOp::kText,
        testing_support::CanvasOp::kImage, testing_support::CanvasOp::kLogo, testing_support::CanvasOp::kDim,
        testing_support::CanvasOp::kCheckbox}) {
    EXPECT_GT(direct.Count(kind), 0) << "the fixture paints every kind of call: " << kind;
  }
  // Must stop the test on a mismatch, because the loop indexes both lists by the length of the
  // first.
  ASSERT_EQ(through.ops.size(), direct.ops.size());
  for (size_t i = 0; i < direct.ops.size(); ++i) {
    const testing_support::CanvasOp &a = direct.ops[i], &b = through.ops[i];
    EXPECT_TRUE(a.kind == b.kind && a.rect == b.rect && a.rgb == b.rgb && a.size == b.size && a.weight == b.weight &&
                a.flags == b.flags && a.text == b.text && a.imageWidth == b.imageWidth &&
                a.imageHeight == b.imageHeight && a.firstPixel == b.firstPixel && a.clip == b.clip &&
                a.checked == b.checked && a.inner == b.inner)
        << "call " << i;
  }
}

}  // namespace
}  // namespace tovra
