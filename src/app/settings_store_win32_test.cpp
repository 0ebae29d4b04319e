// prototype.ini through the real private-profile functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/secret_sealer_win32.h"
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

  SaveDisplaySetting(store, CardRow::kReroll, false);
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
  SaveDisplaySetting(store, CardRow::kSkin, false);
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

// The member token reaches the settings file sealed for this user only, and
// comes back from it after a restart (a fresh object on the same file).
TEST(SealedMembershipFile, SealsTheTokenAndReadsItBack) {
  const std::filesystem::path ini = std::filesystem::temp_directory_path() / L"tovra_membership.ini";
  std::filesystem::remove(ini);
  SealedMembershipFile(ini.wstring()).Remember("ROOM0001", "m1.0123456789abcdef");
  {
    std::ifstream in(ini, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::erase(text, '\0');  // a new settings file is UTF-16: its ASCII as text
    EXPECT_NE(text.find("ROOM0001:"), std::string::npos) << text;
    EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos) << "never in the clear";
  }
  SealedMembershipFile again(ini.wstring());
  EXPECT_EQ(again.Recall("ROOM0001"), "m1.0123456789abcdef");
  EXPECT_EQ(again.Recall("ROOM0002"), "");
  again.Forget();
  EXPECT_EQ(SealedMembershipFile(ini.wstring()).Recall("ROOM0001"), "");
  std::filesystem::remove(ini);
}

}  // namespace
}  // namespace tovra
