/*
 * Checks the published record, the thumbnail sampling and the fingerprint against fixed expected
 * values. Most record tests start from a fixture that meets every attach condition, then change
 * one input, so a failure points to a single rule. The thumbnail tests paint single rows or
 * columns to show which source pixels are sampled.
 */
#include "room/local_member_state.h"

#include <gtest/gtest.h>

#include "room/room_test_support.h"

namespace tovra {
namespace {

using testing_support::Player;

SlotImage Image(int32_t slot, int32_t width, int32_t height, uint32_t colour = 0xFF336699) {
  return testing_support::Slot(slot, colour, width, height);
}

// The local user 7 in slot 2 of team 0, choosing, with a fresh detection.
struct Fixture {
  GameSession session;
  DetectionResult detection;
  LocalStateInputs in;

  // The inputs point at this object's own session and detection, so a copied Fixture would still
  // read the original's data. Build a new one for each case.
  Fixture() {
    session.sessionFolder = L"C:\\Users\\小明\\AppData\\Roaming\\11Game\\bins\\log\\W3L_17";
    session.startKey = L"20240501203000";
    session.localUserId = 7;
    // User 42 appears twice to exercise duplicate removal, and the local player is not first, so
    // the search has to pass over another entry.
    session.players = {Player(42, 1, 0, L"队友"), Player(7, 2, 0, L"本机玩家"), Player(42, 3, 0, L"重复")};
    detection.slots = {Image(0, 64, 64), Image(5, 64, 64, 0xFFFF0000)};
    in.session = &session;
    in.detection = &detection;
    in.lastDetectionTick = 10000;
    // An age of exactly 14999 ms is the oldest that still counts as fresh.
    in.now = 10000 + 14999;
    in.cueTarget = CueTarget::Cell(5);
  }
};

uint16_t PixelAt(const std::vector<uint8_t>& thumbnail, int row, int column) {
  // Two bytes per pixel, low byte first: row 31, column 0 starts at byte 31 * 64 * 2 = 3968.
  const size_t at = static_cast<size_t>(row * 64 + column) * 2;
  return static_cast<uint16_t>(thumbnail[at] | (thumbnail[at + 1] << 8));
}

TEST(BuildLocalState, NoGameNamesNobodyAndCarriesOnlyTheChoiceFlags) {
  const struct {
    bool reroll, skin;
    uint32_t flags;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
  for (const auto& c : cases) {
    // Session and detection stay null here, so the builder's empty defaults are what is tested.
    LocalStateInputs in;
    in.showRerollRow = c.reroll;
    in.showSkinRow = c.skin;
    const MemberState s = BuildLocalState(in);
    EXPECT_EQ(s.sessionKey, "|");
    EXPECT_EQ(s.userIdList, "");
    EXPECT_EQ(s.playerName, "等待游戏玩家定位");
    EXPECT_EQ(s.userId, 0u);
    EXPECT_EQ(s.slot, -1);
    EXPECT_EQ(s.team, -1);
    EXPECT_EQ(s.focusSlot, -1);
    EXPECT_TRUE(s.candidates.empty());
    EXPECT_EQ(s.flags, c.flags);
    // The fingerprint of "|" alone, worked out by hand from the FNV-1a steps.
    EXPECT_EQ(s.fingerprint, 0x44BDA7D473CDCA4Dull);
  }
}

TEST(BuildLocalState, LocalPlayerSeatNameAndUserList) {
  Fixture f;
  // A player with user id 0 must not show up in the id list.
  f.session.players.push_back(Player(0, 4, 0, L"空"));
  const MemberState s = BuildLocalState(f.in);
  EXPECT_EQ(s.userId, 7u);
  EXPECT_EQ(s.sessionKey, "W3L_17|20240501203000") << "only the folder's name leaves the machine";
  EXPECT_EQ(s.userIdList, "7,42,");
  EXPECT_EQ(s.slot, 2);
  EXPECT_EQ(s.team, 0);
  EXPECT_EQ(s.color, 2);
  EXPECT_EQ(s.playerName, "本机玩家");
  EXPECT_EQ(s.heroId, 0u);

  // Cutting this value to 32 bits would give 1, so the expected 0 shows that it is dropped, not
  // truncated.
  f.session.players[1].heroId = 0x1'0000'0001ull;  // does not fit in 32 bits
  EXPECT_EQ(BuildLocalState(f.in).heroId, 0u);
}

TEST(BuildLocalState, CandidatesOnlyWhileChoosingWithAFreshDetection) {
  Fixture fresh;
  const MemberState s = BuildLocalState(fresh.in);
  ASSERT_EQ(s.candidates.size(), 2u);
  // 1 for the reroll row, 2 for the skin row and 4 for attached candidates add up to 7.
  EXPECT_EQ(s.flags, 7u);
  EXPECT_EQ(s.focusSlot, 5);
  EXPECT_EQ(s.candidates[1].slot, 5u);
  EXPECT_EQ(s.candidates[1].pixels.size(), 8192u);

  // Each row breaks one attach condition and leaves the rest of the fixture valid. The first is
  // one millisecond past the age limit.
  const struct {
    const char* name;
    void (*change)(Fixture&);
  } blocked[] = {
      {"15000 ms old", [](Fixture& f) { f.in.now = f.in.lastDetectionTick + 15000; }},
      {"local user unknown", [](Fixture& f) { f.session.localUserId = 0; }},
      {"local player not in the game", [](Fixture& f) { f.session.localUserId = 99; }},
      {"no slot", [](Fixture& f) { f.session.players[1].slot = -1; }},
      {"no team", [](Fixture& f) { f.session.players[1].team = -1; }},
      {"game ended", [](Fixture& f) { f.session.ended = true; }},
      {"hero picked", [](Fixture& f) { f.session.players[1].heroId = 0x48393036; }},
      {"hero id beyond 32 bits still counts as picked", [](Fixture& f) { f.session.players[1].heroId = 1ull << 40; }},
      {"screenshot test mode", [](Fixture& f) { f.in.screenshotTestMode = true; }},
      {"capture paused", [](Fixture& f) { f.in.capturePaused = true; }},
      {"no candidate detected", [](Fixture& f) { f.detection.slots.clear(); }},
  };
  for (const auto& c : blocked) {
    // A fresh fixture per row keeps one change from hiding the effect of the next.
    Fixture f;
    c.change(f);
    const MemberState b = BuildLocalState(f.in);
    EXPECT_TRUE(b.candidates.empty()) << c.name;
    EXPECT_EQ(b.flags & 4u, 0u) << c.name;
    EXPECT_EQ(b.focusSlot, -1) << c.name;
  }
}

TEST(BuildLocalState, UnusableImagesAreSkippedButTheFlagStays) {
  Fixture f;
  // In order: zero width, one pixel short once the next line has run, valid, and a slot above 7.
  // Only slot 3 should survive.
  f.detection.slots = {Image(1, 0, 64), Image(2, 64, 64), Image(3, 64, 64), Image(9, 64, 64)};
  f.detection.slots[1].pixels.pop_back();  // fewer pixels than width x height
  const MemberState s = BuildLocalState(f.in);
  ASSERT_EQ(s.candidates.size(), 1u);
  EXPECT_EQ(s.candidates[0].slot, 3u);
  EXPECT_EQ(s.flags & 4u, 4u);

  // The flag follows the detection list being non-empty, not the number of images that pass the
  // filter.
  f.detection.slots = {Image(1, 0, 0)};
  EXPECT_TRUE(BuildLocalState(f.in).candidates.empty());
  EXPECT_EQ(BuildLocalState(f.in).flags & 4u, 4u);
}

TEST(CandidateThumbnail, SamplesTheCentredSquare) {
  // A 120 x 80 image with one white column: which output column shows it.
  const struct {
    int whiteColumn;
    int outputColumn;  // -1: nowhere
  } columns[] = {{19, -1}, {20, 0}, {21, 1}, {99, 63}, {100, -1}};
  // The square covers source columns 20 to 99. Output column 1 samples 20 + 80 * 3 / 128 = 21,
  // while columns 19 and 100 lie just outside on either side.
  for (const auto& c : columns) {
    SlotImage wide = Image(0, 120, 80, 0xFF000000);
    for (int y = 0; y < 80; ++y) wide.pixels[y * 120 + c.whiteColumn] = 0xFFFFFFFF;
    const std::vector<uint8_t> t = CandidateThumbnail(wide);
    ASSERT_EQ(t.size(), 8192u);
    for (int j = 0; j < 64; ++j) {
      // Samples are 1.25 source columns apart, so one white column can reach at most one output
      // column; the others must stay black.
      EXPECT_EQ(PixelAt(t, 31, j), j == c.outputColumn ? 0xFFFF : 0) << c.whiteColumn << " at " << j;
    }
  }
  // A tall image: its square starts at row 20 (row 19 is never sampled).
  SlotImage tall = Image(0, 80, 120, 0xFF000000);
  for (int x = 0; x < 80; ++x) tall.pixels[19 * 80 + x] = 0xFFFFFFFF;
  // Output row 0 samples row 20 + 80 * 1 / 128 = 20 and shows blue. Output row 1 samples 20 + 80 *
  // 3 / 128 = 21, which is black again.
  for (int x = 0; x < 80; ++x) tall.pixels[20 * 80 + x] = 0xFF0000FF;
  const std::vector<uint8_t> t = CandidateThumbnail(tall);
  EXPECT_EQ(PixelAt(t, 0, 0), 0x001F);
  EXPECT_EQ(PixelAt(t, 1, 0), 0);

  // At 64 x 64 the sampling formula 64 * (2i + 1) / 128 truncates to i, so every output pixel must
  // equal the source pixel at the same position.
  SlotImage exact = Image(0, 64, 64);
  for (int k = 0; k < 64 * 64; ++k) exact.pixels[k] = static_cast<uint32_t>(k) * 0x00010203u;
  const std::vector<uint8_t> same = CandidateThumbnail(exact);
  for (int k : {0, 1, 63, 64, 2080, 4095}) {
    const uint32_t p = exact.pixels[k];
    const uint16_t v = static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x1F));
    EXPECT_EQ(PixelAt(same, k / 64, k % 64), v) << k;
  }
}

TEST(CandidateThumbnail, PureColoursAsLittleEndianRgb565) {
  const struct {
    uint32_t argb;
    uint8_t low, high;
  } cases[] = {{0xFFFFFFFF, 0xFF, 0xFF}, {0x00FF0000, 0x00, 0xF8}, {0xFF00FF00, 0xE0, 0x07}, {0x800000FF, 0x1F, 0x00}};
  // A 3 x 3 source is enlarged, with the last sample at 3 * 127 / 128 = 2, still inside the image.
  // Alpha differs between rows and must not matter; byte 8191 is the high byte of the last pixel.
  for (const auto& c : cases) {
    const std::vector<uint8_t> t = CandidateThumbnail(Image(0, 3, 3, c.argb));
    EXPECT_EQ(t[0], c.low) << std::hex << c.argb;
    EXPECT_EQ(t[1], c.high) << std::hex << c.argb;
    EXPECT_EQ(t[8191], c.high) << std::hex << c.argb;
  }
}

TEST(MemberFingerprint, CoversTheSlotByteAndEveryThumbnailByte) {
  Fixture f;
  const MemberState base = BuildLocalState(f.in);
  EXPECT_EQ(base.fingerprint, MemberFingerprint(base));

  MemberState moved = base;
  moved.candidates[1].slot = 6;
  EXPECT_NE(MemberFingerprint(moved), base.fingerprint) << "same pictures, another slot";
  MemberState touched = base;
  // Flips one bit in the very last thumbnail byte, so a hash that stopped early would be caught.
  touched.candidates[0].pixels[8191] ^= 1;
  EXPECT_NE(MemberFingerprint(touched), base.fingerprint);
  MemberState otherGame = base;
  otherGame.sessionKey = "W3L_18|20240501203000";
  EXPECT_NE(MemberFingerprint(otherGame), base.fingerprint);
  // Focus and flags can change while the fingerprint stays the same, so it cannot be used to
  // detect every change of state.
  MemberState focus = base;
  focus.focusSlot = 0;
  focus.flags = 0;
  EXPECT_EQ(MemberFingerprint(focus), base.fingerprint) << "only the game and the pictures count";

  // Worked out outside the program: FNV-1a over "k|1", the byte 2, then 8192 bytes 0x12.
  MemberState known;
  known.sessionKey = "k|1";
  known.candidates = {CandidateImage{2, std::vector<uint8_t>(8192, 0x12)}};
  EXPECT_EQ(MemberFingerprint(known), 0xE46CA617D250FDDFull);
}

}  // namespace
}  // namespace tovra
