// prototype.ini through the real private-profile functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/settings_store_win32.h"

namespace tovra {
namespace {

TEST(IniSettingsStore, RoundTripsAndDefaults) {
  const std::filesystem::path ini = std::filesystem::temp_directory_path() / L"tovra_\u8bbe\u7f6e.ini";
  std::filesystem::remove(ini);
  IniSettingsStore store(ini.wstring());
  DisplayAndGrid m;
  ReadSettings(store, m);
  EXPECT_TRUE(m.showRerollRow);
  EXPECT_EQ(ReadServerUrl(store), kDefaultServerUrl);

  SaveDisplaySetting(store, 0, false);
  SaveGrid(store, GridGeometry{0.7, 0.75, 0.05, 0.07, 0.045, 0.065});
  EXPECT_TRUE(SavePlatformPath(store, L"D:\\\u6e38\u620f\\P\\bins\\log"));
  IniSettingsStore again(ini.wstring());
  DisplayAndGrid n;
  ReadSettings(again, n);
  EXPECT_FALSE(n.showRerollRow);
  EXPECT_TRUE(n.showSkinRow);
  EXPECT_EQ(n.currentGrid.originX, 0.7);
  EXPECT_EQ(ReadPlatformPath(again), L"D:\\\u6e38\u620f\\P\\bins\\log");

  std::filesystem::remove(ini);
  // A file edited by hand: names match case-insensitively, and a value that
  // does not start with a number reads as 0.
  std::ofstream(ini, std::ios::binary) << "[DISPLAY]\r\nSHOWSKIN=off\r\nshowReroll=1\r\n[Capture]\r\ngrid=0.7,0.5\r\n";
  DisplayAndGrid o;
  ReadSettings(again, o);
  EXPECT_FALSE(o.showSkinRow);
  EXPECT_TRUE(o.showRerollRow);
  EXPECT_EQ(o.currentGrid.originX, kDefaultGrid.originX) << "a grid of two numbers is ignored";
  std::filesystem::remove(ini);
}

// Whatever the ANSI code page, a new file keeps every character of a path.
TEST(IniSettingsStore, NewFileIsUnicode) {
  // The scenario that runs this under another code page says which one.
  if (const char* acp = std::getenv("TOVRA_EXPECT_ACP")) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(acp)));
  }
  const std::filesystem::path ini = std::filesystem::temp_directory_path() / L"tovra_unicode.ini";
  std::filesystem::remove(ini);
  IniSettingsStore store(ini.wstring());
  const std::wstring folder = L"D:\\\u6e38\u620f \uD55C\uAE00 \u00E9\U0001F600\\P\\bins\\log";
  ASSERT_TRUE(SavePlatformPath(store, folder));
  std::ifstream in(ini, std::ios::binary);
  char bom[2] = {};
  in.read(bom, 2);
  EXPECT_EQ(static_cast<unsigned char>(bom[0]), 0xFFu);
  EXPECT_EQ(static_cast<unsigned char>(bom[1]), 0xFEu);
  in.close();
  EXPECT_EQ(ReadPlatformPath(store), folder);
  SaveDisplaySetting(store, 1, false);
  IniSettingsStore again(ini.wstring());
  EXPECT_EQ(ReadPlatformPath(again), folder) << "a second write keeps the file Unicode";
  std::filesystem::remove(ini);
}

TEST(IniSettingsStore, SettingsPathIsBelowLocalAppData) {
  const std::wstring path = SettingsFilePath();
  ASSERT_GT(path.size(), 20u);
  EXPECT_EQ(path.substr(path.size() - 20), L"\\Tovra\\prototype.ini");
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
}

}  // namespace
}  // namespace tovra
