// What Windows reads from the shipped exe before running a line of it: the
// version resource and the application manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tovra_version.h"

namespace {

std::wstring ExePath() {
  // The build gives a Unix path; Wine sees the root file system as Z:.
  std::wstring path = L"Z:" TOVRA_EXE_PATH;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

TEST(ReleaseResources, VersionFromTheBuild) {
  const std::wstring exe = ExePath();
  // The API takes this output argument but only sets it to zero.
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
  // VerQueryValueW returns pointers into block, so fixed and product are valid only while block
  // lives and must not be freed.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each 32-bit half packs two 16-bit numbers: major and minor in the first, patch in the high
  // word of the second.
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), TOVRA_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), TOVRA_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), TOVRA_VERSION_PATCH);
  wchar_t* product = nullptr;
  // The key names the string table by language and code page: 0409 is US English, 04b0 is Unicode.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductVersion",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(std::wstring(product), TOVRA_VERSION_W);
  EXPECT_EQ(std::wstring(TOVRA_VERSION_W), L"0.4.1") << "the title bar and the user agent show this";
}

TEST(ReleaseResources, ManifestIsEmbedded) {
  // Mapped as data, so none of the program's code runs while its resources are read.
  HMODULE exe = LoadLibraryExW(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  // Type 24 is RT_MANIFEST, and id 1 is the one Windows uses for a process manifest.
  HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no process manifest";
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(exe, found)));
  // Copied before FreeLibrary, which invalidates the pointer. The length comes from the resource
  // size because the data need not end in a null.
  const std::string manifest(bytes, SizeofResource(exe, found));
  FreeLibrary(exe);
  // These are plain substring searches, so the spacing and attribute order inside each part must
  // match exactly.
  for (const char* part : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
                           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "level=\"asInvoker\""}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

}  // namespace
