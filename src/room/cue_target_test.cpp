#include "room/cue_target.h"

#include <gtest/gtest.h>

#include <climits>

namespace tovra {
namespace {

// The wire values are what stored rooms and other versions speak, so each
// one must come back as the same target, and what no sender may use must not
// turn into one.
TEST(CueTarget, WireValuesRoundTripAndStrangersAreRefused) {
  struct Case {
    int32_t wire;
    CueTarget target;
    int32_t cell;
    bool hintable;
  };
  const Case cases[] = {
      {-1, CueTarget::None(), -1, false},  {-2, CueTarget::Reroll(), 9, true}, {-3, CueTarget::Skin(), 10, true},
      {-4, CueTarget::Random(), 8, false}, {0, CueTarget::Cell(0), 0, true},   {7, CueTarget::Cell(7), 7, true},
  };
  for (const Case& c : cases) {
    const std::optional<CueTarget> decoded = CueTargetFromWire(c.wire);
    ASSERT_TRUE(decoded.has_value()) << c.wire;
    EXPECT_EQ(*decoded, c.target) << c.wire;
    EXPECT_EQ(CueTargetToWire(c.target), c.wire) << c.target;
    EXPECT_EQ(CueCell(c.target), c.cell) << c.target;
    EXPECT_EQ(CanBeHinted(c.target), c.hintable) << c.target;
  }
  for (const int32_t stranger : {-5, 8, 11, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(CueTargetFromWire(stranger).has_value()) << stranger;
  }
  EXPECT_EQ(CueTarget::Cell(8), CueTarget::None()) << "a slot outside 0-7 marks nothing";
  EXPECT_NE(CueTarget::None().cell(), 0) << "no target may look like slot 0";
}

}  // namespace
}  // namespace tovra
