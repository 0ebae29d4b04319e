// Windows path semantics of the platform-folder portrait fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalog/embedded_catalog.h"
#include "catalog/hero_lookup.h"
#include "scene/image_write.h"
#include "win32/gdiplus_test_environment.h"

namespace tovra {
namespace {

// The folder two levels above the log folder is the base: D:\Games\P\bins\log loses log and bins,
// then gains resource\HeroRes\10002\H907.jpg.
TEST(PlatformPortraitPathWindows, DriveLettersAndSeparators) {
  struct Case {
    const wchar_t* logFolder;
    const wchar_t* expected;
  };
  // The first four rows spell one folder in different ways, none of which may shift the two
  // dropped levels; the UNC row must keep both leading separators.
  const Case cases[] = {
      {L"D:\\Games\\P\\bins\\log", L"D:\\Games\\P\\resource\\HeroRes\\10002\\H907.jpg"},
      {L"D:\\Games\\P\\bins\\log\\", L"D:\\Games\\P\\resource\\HeroRes\\10002\\H907.jpg"},
      {L"D:/Games/P/bins/log", L"D:\\Games\\P\\resource\\HeroRes\\10002\\H907.jpg"},
      {L"D:\\Games\\P\\bins\\.\\x\\..\\log", L"D:\\Games\\P\\resource\\HeroRes\\10002\\H907.jpg"},
      {L"\\\\server\\share\\P\\bins\\log", L"\\\\server\\share\\P\\resource\\HeroRes\\10002\\H907.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlatformPortraitPath(c.logFolder, L"H907"), c.expected) << c.logFolder;
}

TEST(HeroPortraitWindows, ReadsTheRealPlatformPictureOnce) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "tovra_platform";
  // An H907.jpg left by an aborted run would make the first lookup succeed.
  fs::remove_all(root);
  fs::create_directories(root / "bins" / "log");
  fs::create_directories(root / "resource" / "HeroRes" / "10002");
  const BlobView blob = EmbeddedCatalogBlob();
  const HeroCatalog catalog = LoadHeroCatalog(blob.data, blob.size);
  PortraitFileCache cache;
  const std::wstring logFolder = (root / "bins" / "log").wstring();
  // The bytes 48 39 30 37 are ASCII for H907, the file written below. This miss must not be
  // remembered, or the same call could not succeed later.
  EXPECT_EQ(HeroPortrait(catalog, cache, 0x48393037, logFolder), nullptr) << "no file yet";

  const std::vector<uint8_t> jpg =
      tools::EncodeImage(PixelImage{64, 64, std::vector<uint32_t>(64 * 64, 0xFF2080C0u)}, tools::ImageFormat::kJpeg);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next lookup.
  std::ofstream(root / "resource" / "HeroRes" / "10002" / "H907.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(jpg.data()), static_cast<std::streamsize>(jpg.size()));
  const PixelImage* picture = HeroPortrait(catalog, cache, 0x48393037, logFolder);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 64);
  EXPECT_EQ(cache.images.size(), 1u);
  // With the file gone, only the cache can supply the same pointer again.
  fs::remove_all(root);
  EXPECT_EQ(HeroPortrait(catalog, cache, 0x48393037, logFolder), picture) << "cached for the whole run";
}

}  // namespace
}  // namespace tovra
