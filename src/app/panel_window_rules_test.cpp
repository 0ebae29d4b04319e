/*
 * Checks the panel's size, scale and hit-test arithmetic with fixed numbers, and the tooltip
 * lookup against a hand-built detection state. No window is created.
 */
#include "app/panel_window_rules.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

TEST(PanelWindowRules, ResizeScalesClampAndFit) {
  struct Case {
    int32_t w, h, logicalHeight;
    double ui, widthScale, heightScale;
  };
  // The rows cover the exact base size, both clamps, a UI scale of 1.5 that cancels out (1680 /
  // 1680), and axes that scale apart (840 / 1120 = 0.75).
  const Case cases[] = {
      {1120, 650, 650, 1.0, 1.0, 1.0}, {560, 325, 650, 1.0, 0.55, 0.55}, {3000, 2000, 650, 1.0, 2.0, 2.0},
      {1680, 975, 650, 1.5, 1.0, 1.0}, {840, 714, 714, 1.0, 0.75, 1.0},
  };
  for (const Case& c : cases) {
    const PanelScales s = ScalesForClientSize(c.w, c.h, c.logicalHeight, c.ui);
    EXPECT_DOUBLE_EQ(s.width, c.widthScale) << c.w;
    EXPECT_DOUBLE_EQ(s.height, c.heightScale) << c.h;
  }
  // 1040 - 40 leaves 1000 px, enough for 650, so the scale comes back unchanged.
  EXPECT_DOUBLE_EQ(FitHeightScale(1.0, 650, 1.0, 1040), 1.0);
  EXPECT_DOUBLE_EQ(FitHeightScale(1.0, 650, 1.0, 560), 520.0 / 650);
  EXPECT_DOUBLE_EQ(FitHeightScale(1.0, 970, 1.0, 400), 0.55) << "never below 0.55";
  EXPECT_EQ(PanelMinimumTrackSize(650, 1.0).width, 760);
  // 0.55 * 650 is 357.5, which rounds away from zero to 358.
  EXPECT_EQ(PanelMinimumTrackSize(650, 1.0).height, 358);
  // 0.55 * 200 is only 110, so the floor of 150 applies before the UI scale: 150 * 1.5 = 225.
  EXPECT_EQ(PanelMinimumTrackSize(200, 1.5).height, 225) << "at least 150 logical";
  EXPECT_EQ(PanelWindowSize(1.0, 1.0, 714, 1.5).width, 1680);
  EXPECT_EQ(PanelWindowSize(1.0, 1.0, 714, 1.5).height, 1071);
}

TEST(PanelWindowRules, HitTestBordersCaptionAndCheckboxes) {
  struct Case {
    int32_t x, y;
    PanelHit hit;
  };
  // At 1120 x 650 the border is 4 px wide, so the right edge starts at x = 1116. The points (964,
  // 39), (965, 20) and (100, 40) pin the caption's exclusive right and bottom limits.
  const Case cases[] = {
      {0, 0, PanelHit::kTopLeft},      {1119, 0, PanelHit::kTopRight},
      {0, 649, PanelHit::kBottomLeft}, {1119, 649, PanelHit::kBottomRight},
      {2, 300, PanelHit::kLeft},       {1117, 300, PanelHit::kRight},
      {500, 3, PanelHit::kTop},        {500, 646, PanelHit::kBottom},
      {100, 20, PanelHit::kCaption},   {540, 20, PanelHit::kClient},
      {700, 20, PanelHit::kClient},    {790, 20, PanelHit::kCaption},
      {964, 39, PanelHit::kCaption},   {965, 20, PanelHit::kClient},
      {100, 40, PanelHit::kClient},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PanelHitTest(c.x, c.y, 1120, 650, 1.0, 1.0, 1.0), c.hit) << c.x << "," << c.y;
  }
}

TEST(CandidateTooltipText, NamesTheSlotOfALiveCandidateOnly) {
  AppState state;
  SlotImage slot;
  slot.slot = 4;
  state.currentDetection.slots = {slot};
  const std::wstring text = CandidateTooltipText(state, 5);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check.
  EXPECT_EQ(text.rfind(L"候选槽位 5\n", 0), 0u) << "tool ids are slot + 1";
  EXPECT_TRUE(CandidateTooltipText(state, 4).empty()) << "no candidate in slot 3";
  EXPECT_TRUE(CandidateTooltipText(state, 0).empty());
  state.currentDetection.slots.clear();
  EXPECT_TRUE(CandidateTooltipText(state, 5).empty()) << "the candidate is gone since the tip was made";
}

}  // namespace
}  // namespace tovra
