// The GDI+ adapter on real files and memory streams.
#include <gtest/gtest.h>

#include "detect/image_codec.h"
#include "scene/image_write.h"
#include "testing/temp_tree.h"
#include "testing/test_images.h"
#include "win32/gdiplus_test_environment.h"

namespace tovra {
namespace {

using GdiplusCodec = testing_support::TempTree;
using testing_support::TestPattern;
using testing_support::WorstChannelError;

TEST_F(GdiplusCodec, DecodesFilesAndBytesOfEachFormat) {
  const PixelImage source = TestPattern(48, 32);
  struct Case {
    const char* name;
    tools::ImageFormat format;
    int tolerance;
  };
  // Only JPEG loses detail, so only it gets a tolerance above 0.
  const Case cases[] = {{"a.png", tools::ImageFormat::kPng, 0},
                        {"a.bmp", tools::ImageFormat::kBmp, 0},
                        {"a.jpg", tools::ImageFormat::kJpeg, 24}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = tools::EncodeImage(source, c.format);
    // Both entry points decode the same encoded bytes, once from a file and once from memory, and
    // must pass the same checks.
    for (const PixelImage& decoded :
         {DecodeImageFile(WriteBytes(c.name, bytes)), DecodeImageBytes(bytes.data(), bytes.size())}) {
      ASSERT_TRUE(decoded.IsValid()) << c.name;
      EXPECT_EQ(decoded.width, 48);
      EXPECT_EQ(decoded.height, 32);
      EXPECT_LE(WorstChannelError(decoded, source), c.tolerance) << c.name;
      EXPECT_EQ(decoded.pixels[0] >> 24, 0xFFu);
    }
  }
}

TEST_F(GdiplusCodec, NonAsciiFileNamesAndUnpremultipliedAlpha) {
  // Red 0xFF above alpha 0x80 can't occur in premultiplied data, so an exact match shows that the
  // colour was not scaled.
  const PixelImage source{2, 1, {0x80FF8040u, 0x00123456u}};
  const std::vector<uint8_t> png = tools::EncodePngRgba(source);
  // The name before the extension is outside ASCII, so the file opens only if the wide path
  // reaches GDI+ unchanged.
  const PixelImage decoded = DecodeImageFile(WriteBytes("\xe6\x88\xaa\xe5\x9b\xbe.png", png));
  ASSERT_TRUE(decoded.IsValid());
  EXPECT_EQ(decoded.pixels[0], 0x80FF8040u);
  // Only the alpha is compared here; the colour under a fully transparent pixel is left open.
  EXPECT_EQ(decoded.pixels[1] >> 24, 0u);
}

TEST_F(GdiplusCodec, BadInputGivesTheEmptyImage) {
  const std::vector<uint8_t> png = tools::EncodePngRgb(TestPattern(40, 40));
  const std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2));
  // A complete PNG with just 200,000 pixels; its 20000 columns exceed the side limit that
  // CopyBitmap checks before it locks the bitmap.
  const std::vector<uint8_t> wide =
      tools::EncodePngRgb(PixelImage{20000, 10, std::vector<uint32_t>(200000, 0xFF336699u)});
  // A directory whose name looks like an image file.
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
      {"directory", W("folder.png")},
  };
  for (const Case& c : cases) EXPECT_FALSE(DecodeImageFile(c.path).IsValid()) << c.label;
  // Null data returns before any memory is allocated or GDI+ is called.
  EXPECT_FALSE(DecodeImageBytes(nullptr, 0).IsValid());
  EXPECT_FALSE(DecodeImageBytes(wide.data(), wide.size()).IsValid());
  EXPECT_FALSE(DecodeImageBytes(truncated.data(), truncated.size()).IsValid());
  // Four bytes that are no image format get as far as the stream, and creating the bitmap from it
  // has to fail.
  const std::vector<uint8_t> text = {'n', 'o', 'p', 'e'};
  EXPECT_FALSE(DecodeImageBytes(text.data(), text.size()).IsValid());
}

}  // namespace
}  // namespace tovra
