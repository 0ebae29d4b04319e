/*
 * Pictures are encoded in memory and decoded again, either through a temporary file or straight
 * from the bytes, and the result is compared with the source. Refused input has to come back as
 * the empty image, whether it is missing, cut short, no image at all or over the size limits.
 * Other tests patch single PNG chunks by hand and check the size limits as plain numbers, without
 * a picture.
 */
#include "detect/image_codec.h"

#include <cstring>

#include <gtest/gtest.h>

#include "scene/image_write.h"
#include "testing/temp_tree.h"
#include "testing/test_images.h"

namespace tovra {
namespace {

using ImageCodecFiles = testing_support::TempTree;
using testing_support::TestPattern;
using testing_support::WorstChannelError;

TEST_F(ImageCodecFiles, DecodesPngBmpAndJpeg) {
  const PixelImage source = TestPattern(48, 32);
  struct Case {
    const char* name;
    tools::ImageFormat format;
    int tolerance;
  };
  // PNG and BMP are lossless, so they must match exactly; JPEG is lossy and gets a margin of 24.
  const Case cases[] = {{"a.png", tools::ImageFormat::kPng, 0},
                        {"a.bmp", tools::ImageFormat::kBmp, 0},
                        {"a.jpg", tools::ImageFormat::kJpeg, 24}};
  for (const Case& c : cases) {
    const PixelImage decoded = DecodeImageFile(WriteBytes(c.name, tools::EncodeImage(source, c.format)));
    ASSERT_TRUE(decoded.IsValid()) << c.name;
    EXPECT_EQ(decoded.width, 48) << c.name;
    EXPECT_EQ(decoded.height, 32) << c.name;
    EXPECT_LE(WorstChannelError(decoded, source), c.tolerance) << c.name;
    for (uint32_t p : decoded.pixels) ASSERT_EQ(p >> 24, 0xFFu) << c.name;
  }
}

TEST_F(ImageCodecFiles, KeepsAlphaUnpremultiplied) {
  // The first pixel has red 0xFF above its alpha 0x80, which premultiplied data could not hold.
  // The second has alpha 0 but a colour, which premultiplying would turn to zero.
  PixelImage source{2, 1, {0x80FF8040u, 0x00123456u}};
  const std::vector<uint8_t> png = tools::EncodePngRgba(source);
  const PixelImage decoded = DecodeImageBytes(png.data(), png.size());
  ASSERT_TRUE(decoded.IsValid());
  EXPECT_EQ(decoded.pixels[0], 0x80FF8040u);
  EXPECT_EQ(decoded.pixels[1], 0x00123456u);
}

TEST_F(ImageCodecFiles, BadInputGivesTheEmptyImage) {
  const std::vector<uint8_t> png = tools::EncodePngRgb(TestPattern(40, 40));
  const std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2));
  // 20000 x 10 is only 200,000 pixels, far below the pixel limit, so the refusal has to come from
  // the width.
  const std::vector<uint8_t> wide =
      tools::EncodePngRgb(PixelImage{20000, 10, std::vector<uint32_t>(200000, 0xFF336699u)});
  // One row more than the 16384 a side may have.
  const std::vector<uint8_t> tall =
      tools::EncodePngRgb(PixelImage{1, 16385, std::vector<uint32_t>(16385, 0xFF336699u)});
  Dir("folder.png");
  struct Case {
    const char* label;
    std::wstring path;
  };
  const Case cases[] = {
      {"missing file", W("missing.png")},
      {"zero-length file", WriteBytes("empty.png", std::string())},
      {"text file", WriteBytes("text.png", std::string("hello"))},
      {"truncated png", WriteBytes("cut.png", truncated)},
      {"20000 x 10", WriteBytes("wide.png", wide)},
      {"16385 rows", WriteBytes("tall.png", tall)},
      {"directory", W("folder.png")},
  };
  for (const Case& c : cases) {
    const PixelImage image = DecodeImageFile(c.path);
    EXPECT_FALSE(image.IsValid()) << c.label;
    // IsValid() is also false for a half-filled image, so width and pixels are checked to be reset
    // too.
    EXPECT_EQ(image.width, 0) << c.label;
    EXPECT_TRUE(image.pixels.empty()) << c.label;
  }
  EXPECT_FALSE(DecodeImageBytes(nullptr, 0).IsValid());
  EXPECT_FALSE(DecodeImageBytes(truncated.data(), truncated.size()).IsValid());
  EXPECT_FALSE(DecodeImageBytes(wide.data(), wide.size()).IsValid());
}

// A chunk's length field comes from the file; a file that claims more bytes
// than it holds is refused before anything is sized from that claim, while
// what the decoder always took (a file that stops after IEND's type) still
// decodes.
TEST(ImageCodecBytes, PngChunksMustLieInsideTheData) {
  const std::vector<uint8_t> png = tools::EncodePngRgb(TestPattern(8, 8));
  // The first chunk follows the 8-byte PNG signature.
  size_t idat = 8;
  while (idat + 8 <= png.size() && std::memcmp(&png[idat + 4], "IDAT", 4) != 0) {
    // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, hence 12
    // plus the length. The 13-byte IHDR moves the offset from 8 to 33.
    idat +=
        12 + ((size_t{png[idat]} << 24) | (size_t{png[idat + 1]} << 16) | (size_t{png[idat + 2]} << 8) | png[idat + 3]);
  }
  ASSERT_LT(idat + 8, png.size());
  std::vector<uint8_t> claims2gb = png;
  // The length becomes 0x7FFFFFFF, the largest a PNG chunk may state.
  claims2gb[idat] = 0x7F;
  claims2gb[idat + 1] = claims2gb[idat + 2] = claims2gb[idat + 3] = 0xFF;
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"whole file", png, true},
      {"without IEND's CRC", std::vector<uint8_t>(png.begin(), png.end() - 4), true},
      {"IDAT claims 2 GB", claims2gb, false},
      {"cut inside a chunk header", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<ptrdiff_t>(idat + 5)),
       false},
  };
  for (const Case& c : cases) {
    const PixelImage image = DecodeImageBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(image.IsValid(), c.decodes) << c.label;
    EXPECT_EQ(image.width, c.decodes ? 8 : 0) << c.label;
  }
}

TEST(ImageSizeAllowed, LimitsBeforeDecoding) {
  // 16384 x 3051 is 49,987,584 pixels; one more row makes 50,003,968.
  EXPECT_TRUE(ImageSizeAllowed(16384, 3051));
  EXPECT_FALSE(ImageSizeAllowed(16384, 3052)) << "over 50,000,000 pixels";
  EXPECT_FALSE(ImageSizeAllowed(16385, 1));
  EXPECT_FALSE(ImageSizeAllowed(1, 16385));
  EXPECT_FALSE(ImageSizeAllowed(0, 10));
  // 7071 x 7071 is 49,999,041 pixels; one more column makes 50,006,112.
  EXPECT_TRUE(ImageSizeAllowed(7071, 7071));
  EXPECT_FALSE(ImageSizeAllowed(7072, 7071));
}

}  // namespace
}  // namespace tovra
