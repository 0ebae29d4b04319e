#include "detect/image_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/text_convert.h"
#include "scene/image_write.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

class ImageCodecFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tovra_codec_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::wstring Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Utf8ToWide(p.string());
  }

  fs::path dir_;
};

PixelImage Pattern(int32_t w, int32_t h) {
  PixelImage image{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      image.pixels[static_cast<size_t>(y) * w + x] =
          0xFF000000u | (static_cast<uint32_t>(x * 4) << 16) | (static_cast<uint32_t>(y * 4) << 8) | 0x80u;
    }
  }
  return image;
}

TEST_F(ImageCodecFiles, DecodesPngBmpAndJpeg) {
  const PixelImage source = Pattern(48, 32);
  struct Case {
    const char* name;
    tools::ImageFormat format;
    int tolerance;
  };
  const Case cases[] = {{"a.png", tools::ImageFormat::kPng, 0},
                        {"a.bmp", tools::ImageFormat::kBmp, 0},
                        {"a.jpg", tools::ImageFormat::kJpeg, 24}};
  for (const Case& c : cases) {
    const PixelImage decoded = DecodeImageFile(Write(c.name, tools::EncodeImage(source, c.format)));
    ASSERT_TRUE(decoded.IsValid()) << c.name;
    EXPECT_EQ(decoded.width, 48) << c.name;
    EXPECT_EQ(decoded.height, 32) << c.name;
    int worst = 0;
    for (size_t i = 0; i < source.pixels.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        worst = std::max(worst, std::abs(static_cast<int>((decoded.pixels[i] >> shift) & 0xFF) -
                                         static_cast<int>((source.pixels[i] >> shift) & 0xFF)));
      }
      EXPECT_EQ(decoded.pixels[i] >> 24, 0xFFu) << c.name;
    }
    EXPECT_LE(worst, c.tolerance) << c.name;
  }
}

TEST_F(ImageCodecFiles, KeepsAlphaUnpremultiplied) {
  PixelImage source{2, 1, {0x80FF8040u, 0x00123456u}};
  const std::vector<uint8_t> png = tools::EncodePngRgba(source);
  const PixelImage decoded = DecodeImageBytes(png.data(), png.size());
  ASSERT_TRUE(decoded.IsValid());
  EXPECT_EQ(decoded.pixels[0], 0x80FF8040u);
  EXPECT_EQ(decoded.pixels[1], 0x00123456u);
}

TEST_F(ImageCodecFiles, BadInputGivesTheEmptyImage) {
  const std::vector<uint8_t> png = tools::EncodePngRgb(Pattern(40, 40));
  const std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2));
  const std::vector<uint8_t> wide =
      tools::EncodePngRgb(PixelImage{20000, 10, std::vector<uint32_t>(200000, 0xFF336699u)});
  const std::vector<uint8_t> tall =
      tools::EncodePngRgb(PixelImage{1, 16385, std::vector<uint32_t>(16385, 0xFF336699u)});
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  fs::create_directories(dir_ / "folder.png");
  struct Case {
    const char* label;
    std::wstring path;
  };
  const Case cases[] = {
      {"missing file", Utf8ToWide((dir_ / "missing.png").string())},
      {"zero-length file", Write("empty.png", {})},
      {"text file", Write("text.png", text)},
      {"truncated png", Write("cut.png", truncated)},
      {"20000 x 10", Write("wide.png", wide)},
      {"16385 rows", Write("tall.png", tall)},
      {"directory", Utf8ToWide((dir_ / "folder.png").string())},
  };
  for (const Case& c : cases) {
    const PixelImage image = DecodeImageFile(c.path);
    EXPECT_FALSE(image.IsValid()) << c.label;
    EXPECT_EQ(image.width, 0) << c.label;
    EXPECT_TRUE(image.pixels.empty()) << c.label;
  }
  EXPECT_FALSE(DecodeImageBytes(nullptr, 0).IsValid());
  EXPECT_FALSE(DecodeImageBytes(truncated.data(), truncated.size()).IsValid());
  EXPECT_FALSE(DecodeImageBytes(wide.data(), wide.size()).IsValid());
}

TEST(ImageSizeAllowed, LimitsBeforeDecoding) {
  EXPECT_TRUE(ImageSizeAllowed(16384, 3051));
  EXPECT_FALSE(ImageSizeAllowed(16384, 3052)) << "over 50,000,000 pixels";
  EXPECT_FALSE(ImageSizeAllowed(16385, 1));
  EXPECT_FALSE(ImageSizeAllowed(1, 16385));
  EXPECT_FALSE(ImageSizeAllowed(0, 10));
  EXPECT_TRUE(ImageSizeAllowed(7071, 7071));
  EXPECT_FALSE(ImageSizeAllowed(7072, 7071));
}

}  // namespace
}  // namespace tovra
