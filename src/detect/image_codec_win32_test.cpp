// The GDI+ adapter on real files and memory streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "detect/image_codec.h"
#include "scene/image_write.h"
#include "win32/gdiplus_test_environment.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

class GdiplusCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("tovra_gdip_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::wstring Write(const std::wstring& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.wstring();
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

int WorstChannelError(const PixelImage& a, const PixelImage& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      worst = std::max(worst, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                       static_cast<int>((b.pixels[i] >> shift) & 0xFF)));
    }
  }
  return worst;
}

TEST_F(GdiplusCodec, DecodesFilesAndBytesOfEachFormat) {
  const PixelImage source = Pattern(48, 32);
  struct Case {
    const wchar_t* name;
    tools::ImageFormat format;
    int tolerance;
  };
  const Case cases[] = {{L"a.png", tools::ImageFormat::kPng, 0},
                        {L"a.bmp", tools::ImageFormat::kBmp, 0},
                        {L"a.jpg", tools::ImageFormat::kJpeg, 24}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = tools::EncodeImage(source, c.format);
    for (const PixelImage& decoded :
         {DecodeImageFile(Write(c.name, bytes)), DecodeImageBytes(bytes.data(), bytes.size())}) {
      ASSERT_TRUE(decoded.IsValid());
      EXPECT_EQ(decoded.width, 48);
      EXPECT_EQ(decoded.height, 32);
      EXPECT_LE(WorstChannelError(decoded, source), c.tolerance);
      EXPECT_EQ(decoded.pixels[0] >> 24, 0xFFu);
    }
  }
}

TEST_F(GdiplusCodec, NonAsciiFileNamesAndUnpremultipliedAlpha) {
  const PixelImage source{2, 1, {0x80FF8040u, 0x00123456u}};
  const std::vector<uint8_t> png = tools::EncodePngRgba(source);
  const PixelImage decoded = DecodeImageFile(Write(L"\u622a\u56fe.png", png));
  ASSERT_TRUE(decoded.IsValid());
  EXPECT_EQ(decoded.pixels[0], 0x80FF8040u);
  EXPECT_EQ(decoded.pixels[1] >> 24, 0u);
}

TEST_F(GdiplusCodec, BadInputGivesTheEmptyImage) {
  const std::vector<uint8_t> png = tools::EncodePngRgb(Pattern(40, 40));
  const std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2));
  const std::vector<uint8_t> wide =
      tools::EncodePngRgb(PixelImage{20000, 10, std::vector<uint32_t>(200000, 0xFF336699u)});
  fs::create_directories(dir_ / "folder.png");
  struct Case {
    const char* label;
    std::wstring path;
  };
  const Case cases[] = {
      {"missing file", (dir_ / "missing.png").wstring()},
      {"zero-length file", Write(L"empty.png", {})},
      {"text file", Write(L"text.png", {'h', 'e', 'l', 'l', 'o'})},
      {"20000 x 10", Write(L"wide.png", wide)},
      {"directory", (dir_ / "folder.png").wstring()},
  };
  for (const Case& c : cases) EXPECT_FALSE(DecodeImageFile(c.path).IsValid()) << c.label;
  EXPECT_FALSE(DecodeImageBytes(nullptr, 0).IsValid());
  EXPECT_FALSE(DecodeImageBytes(wide.data(), wide.size()).IsValid());
  const std::vector<uint8_t> text = {'n', 'o', 'p', 'e'};
  EXPECT_FALSE(DecodeImageBytes(text.data(), text.size()).IsValid());
  // A PNG cut in half may decode partially in some codecs; it must never be
  // larger than announced or crash.
  const PixelImage cut = DecodeImageFile(Write(L"cut.png", truncated));
  EXPECT_TRUE(!cut.IsValid() || (cut.width == 40 && cut.height == 40));
}

}  // namespace
}  // namespace tovra
