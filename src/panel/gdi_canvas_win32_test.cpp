/*
 * Paints through GdiCanvas into a bitmap in memory and looks at the resulting pixels, so no window
 * is needed. Surface supplies the device context and the pixel access; the panel tests prepare an
 * AppState, paint it at 1120 by 650 and probe chosen points. Solid shapes are compared by exact
 * colour, while text, logo and checkbox only have to change enough pixels, since their exact
 * rendering can vary between systems. The font cache has a test of its own.
 */
#include "panel/gdi_canvas_win32.h"

#include <gtest/gtest.h>

#include "panel/paint_panel.h"
#include "panel/panel_test_state.h"
#include "win32/gdiplus_test_environment.h"

namespace tovra::win32 {
namespace {

// A memory DC over a 32-bit top-down DIB section whose pixels the test reads.
class Surface {
 public:
  Surface(int32_t width, int32_t height) : width_(width) {
    dc_ = CreateCompatibleDC(nullptr);
    const BITMAPINFO info = TopDown32BitmapInfo(width, height);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    // Drawing reaches the bitmap only while it is selected; the previous object is kept so that
    // the destructor can put it back.
    previous_ = SelectObject(dc_, bitmap_);
  }
  ~Surface() {
    // A bitmap still selected into a device context cannot be deleted, so this comes first.
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }
  // Rows run from the top without padding, so in a surface 200 wide the pixel (10, 30) is element
  // 30 * 200 + 10 = 6010. The mask drops the top byte, which is not part of the colour.
  uint32_t Rgb(int32_t x, int32_t y) const {
    // Pending GDI calls must be finished before the bitmap's memory is read.
    GdiFlush();
    return static_cast<const uint32_t*>(bits_)[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF;
  }
  // Counts the pixels that differ from rgb; the right and bottom edges are not included.
  int CountOther(const PanelRect& r, uint32_t rgb) const {
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) n += Rgb(x, y) != rgb ? 1 : 0;
    }
    return n;
  }

 private:
  int32_t width_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
};

// A paint asks for the same few sizes again and again; a drag of the border
// asks for new ones, and then the least recently used font makes room.
TEST(FontCache, KeepsOneFontPerSizeAndWeightAndDropsTheLeastRecentlyUsed) {
  FontCache fonts(2);
  const HFONT small = fonts.Get(12, FW_NORMAL);
  const HFONT bold = fonts.Get(12, FW_BOLD);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(small, bold);
  // This request also makes the small font the most recently used, so the third size below pushes
  // out the bold one.
  EXPECT_EQ(fonts.Get(12, FW_NORMAL), small) << "the same request, the same font";
  const HFONT large = fonts.Get(30, FW_NORMAL);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts.Get(12, FW_NORMAL), small) << "used last, so it stayed";
  // GetObjectType returns 0 for a handle that is no longer valid.
  EXPECT_EQ(GetObjectType(bold), 0u) << "the least recently used font is deleted";
  LOGFONTW face{};
  ASSERT_GT(GetObjectW(large, sizeof face, &face), 0);
  // A negative height asks for the height of the characters, not of the whole cell.
  EXPECT_EQ(face.lfHeight, -30);
  EXPECT_STREQ(face.lfFaceName, L"Microsoft YaHei UI");
}

TEST(GdiCanvas, PaintsThePanelAsRecorded) {
  AppState state = testing_support::LocalGame();
  state.currentDetection.slots = {testing_support::Slot(0, 0xFF336699)};
  state.session.players[0].heroId = 0x5A393939;  // row 0 picked: dimmed
  Surface surface(1120, 650);
  FontCache fonts;
  GdiCanvas canvas(surface.Dc(), fonts);
  PanelPaintCache cache;
  PaintPanel(canvas, state, 1000, {1120, 650}, cache);

  EXPECT_EQ(surface.Rgb(300, 45), 0x161B1Bu);
  EXPECT_EQ(surface.Rgb(0, 300), 0x414F44u) << "outer frame";
  EXPECT_EQ(surface.Rgb(502, 300), 0x414F44u) << "column divider";
  EXPECT_EQ(surface.Rgb(18, 140), 0x3C4942u) << "empty lineup cell frame";
  EXPECT_EQ(surface.Rgb(746, 236), 0x336699u) << "local candidate, half-tone stretched";
  // Surface::Rgb returns no top byte, so the expected value is masked in the same way.
  EXPECT_EQ(surface.Rgb(1095, 170), DimPixel(0x1F2525u) & 0xFFFFFF) << "dimmed band";
  EXPECT_GT(surface.CountOther(ScaleRect(state, kLogoBox), 0x161B1Bu), 100) << "logo drawn";
  EXPECT_GT(surface.CountOther({18, 62, 278, 92}, 0x161B1Bu), 50) << "Chinese heading rendered";
}

// Paired with m101 (row 0), so row 2 (m102, whose band is framed because it
// asked to pair) is dimmed: no pixel of its frame may stay coloured, and
// nothing may spill over the band's edges.
TEST(GdiCanvas, DimmedPairedRowKeepsNoColouredOutline) {
  AppState state = testing_support::LocalGame();
  testing_support::JoinRoom(state);
  // The first two members name each other and are paired; the third has only asked.
  state.roomSnapshot.members[0].pairedWith = "m101";
  state.roomSnapshot.members[0].pairState = PairState::kPaired;
  state.roomSnapshot.members[1].pairedWith = "me";
  state.roomSnapshot.members[1].pairState = PairState::kPaired;
  state.roomSnapshot.members[2].pairState = PairState::kRequested;
  Surface surface(1120, 650);
  FontCache fonts;
  GdiCanvas canvas(surface.Dc(), fonts);
  PanelPaintCache cache;
  PaintPanel(canvas, state, 1000, {1120, 650}, cache);

  const PanelRect band = ScaleRect(state, RowBandLogical(state, 2));
  for (int32_t y = band.top - 2; y < band.bottom + 2; ++y) {
    // The right edge is exclusive, so band.right is already the first column outside. Two columns
    // on either side catch a frame that spills over.
    for (int32_t x : {band.left - 2, band.left - 1, band.right, band.right + 1}) {
      EXPECT_NE(surface.Rgb(x, y), 0xDC84F5u) << x << "," << y;
    }
  }
  for (int32_t x = band.left; x < band.right; ++x) {
    // Two rows on both sides of the top and the bottom edge, since the frame runs along the inside
    // and could leak outside.
    for (int32_t y : {band.top - 2, band.top - 1, band.top, band.top + 1, band.bottom - 2, band.bottom - 1, band.bottom,
                      band.bottom + 1}) {
      EXPECT_NE(surface.Rgb(x, y), 0xDC84F5u) << x << "," << y;
    }
  }
  const uint32_t grey = surface.Rgb(band.left + 1, band.top + 1);
  // Compares red with blue. In the undimmed 0xDC84F5 these are DC and F5, so a frame that was not
  // dimmed would fail here.
  EXPECT_EQ(grey >> 16, grey & 0xFF) << "the frame's pixels are grey";
  EXPECT_EQ(surface.Rgb(band.left + 1, band.top + 1), DimPixel(0xDC84F5u) & 0xFFFFFF);
  EXPECT_EQ(surface.Rgb(band.left + 1, band.top - 1), 0x161B1Bu) << "just above the band: background";

  const PanelRect partner = ScaleRect(state, RowBandLogical(state, 0));
  EXPECT_EQ(surface.Rgb(partner.left, partner.top + 40), 0x40D3DDu) << "the partner's frame is inside its band";
  EXPECT_EQ(surface.Rgb(partner.left - 1, partner.top + 40), 0x161B1Bu);
}

TEST(GdiCanvas, FrameTextAndCheckbox) {
  Surface surface(200, 100);
  FontCache fonts;
  GdiCanvas canvas(surface.Dc(), fonts);
  // Sets a known background, so that any other colour found later comes from the calls under test.
  canvas.Fill({0, 0, 200, 100}, 0x161B1B);
  canvas.Frame({10, 10, 50, 50}, 0x40D3DD, 2);
  // The pen is two wide and centred on the edge, so the column at x = 10 is covered.
  EXPECT_EQ(surface.Rgb(10, 30), 0x40D3DDu);
  EXPECT_EQ(surface.Rgb(30, 30), 0x161B1Bu) << "frames are not filled";

  canvas.Text(L"友方候选英雄", {60, 10, 200, 50}, 16, kFontWeightSemibold, 0xEEF2EE, kTextLine);
  EXPECT_GT(surface.CountOther({60, 10, 200, 50}, 0x161B1B), 30);

  canvas.Checkbox({20, 70, 34, 84}, true);
  // The box has 14 * 14 = 196 pixels, of which more than 50 must differ from the background.
  EXPECT_GT(surface.CountOther({20, 70, 34, 84}, 0x161B1B), 50);
}

}  // namespace
}  // namespace tovra::win32
