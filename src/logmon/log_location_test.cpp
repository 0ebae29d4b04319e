/*
 * Checks how a typed platform path becomes a log folder, how the game folder beneath it is chosen,
 * and how folder and file names are read. The LogLocation tests build a small folder tree under
 * root_ first and then compare results with paths in it. The last two tests work on names alone
 * and need no files.
 */
#include "logmon/log_location.h"

#include <cstdlib>

#include "testing/temp_tree.h"

namespace tovra {
namespace {

using LogLocation = testing_support::TempTree;

TEST_F(LogLocation, ResolveLogFolderCandidates) {
  Dir("both/bins/log");
  Dir("both/log");
  Dir("plain/log");
  Dir("Cap/Log");
  Dir("inst/bins/log");
  WriteBytes("file.txt", "x");
  // Set before the loop because the quoted %TOVRA_TEST_ROOT% case is expanded inside
  // ResolveLogFolder.
  setenv("TOVRA_TEST_ROOT", root_.string().c_str(), 1);
  struct Case {
    std::wstring input;
    bool accepted;
    std::string expected;  // relative to the root
  };
  // "both" holds bins/log and log, so it shows that bins/log wins. "Cap/Log" and "Cap" fail
  // because only the lower-case spelling counts here.
  const Case cases[] = {
      {W("both"), true, "both/bins/log"},
      {W("both/bins/log"), true, "both/bins/log"},
      {W("both/bins/log/"), true, "both/bins/log"},
      {W("inst/bins"), true, "inst/bins/log"},
      {W("plain"), true, "plain/log"},
      {W("Cap/Log"), false, ""},
      {W("Cap"), false, ""},
      {W("inst/./x/../bins//log"), true, "inst/bins/log"},
      {L" \t\"" + W("both") + L"\"\r\n", true, "both/bins/log"},
      {L"\"%TOVRA_TEST_ROOT%/plain\"", true, "plain/log"},
      {W("file.txt"), false, ""},
      {W("missing"), false, ""},
      {L" \t\r\n", false, ""},
      {L"", false, ""},
      {L"\"\"", false, ""},
  };
  for (const Case& c : cases) {
    const ResolvedLogFolder r = ResolveLogFolder(c.input);
    EXPECT_EQ(r.accepted, c.accepted) << WideToUtf8(c.input);
    if (c.accepted) {
      EXPECT_EQ(r.logFolder, W(c.expected)) << WideToUtf8(c.input);
    }
  }
}

TEST_F(LogLocation, ResolveMakesRelativePathsAbsolute) {
  Dir("rel/bins/log");
  // The current directory belongs to the whole process, so it is put back before the checks.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  const ResolvedLogFolder r = ResolveLogFolder(L"rel");
  std::filesystem::current_path(previous);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.logFolder, W("rel/bins/log"));
}

TEST_F(LogLocation, FindSessionFolderTakesTheLastPathTwoLevelsDown) {
  EXPECT_FALSE(FindSessionFolder(W()).has_value());
  Dir("W3L_level1_is_never_a_game");
  EXPECT_FALSE(FindSessionFolder(W()).has_value());
  WriteBytes("C/W3L_file_not_folder", "x");
  EXPECT_FALSE(FindSessionFolder(W()).has_value());
  // Whole paths are compared, so B/W3L_0 beats A/W3L_2. The names w3l_9 and X_W3L_9 would sort
  // later still but lack the exact prefix.
  Dir("A/W3L_1");
  Dir("A/W3L_2");
  Dir("B/W3L_0");
  Dir("B/w3l_9");
  Dir("B/X_W3L_9");
  EXPECT_EQ(FindSessionFolder(W()).value_or(L"?"), W("B/W3L_0"));
  EXPECT_FALSE(FindSessionFolder(W("missing")).has_value());
}

TEST(SessionDateDigits, TenCharactersAfterThePrefix) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* digits;
  };
  // The window is ten characters, not eight digits: "20240501_2211" is cut to "20240501_2", which
  // leaves the nine digits 202405012.
  const Case cases[] = {
      {L"/x/y/W3L_2024-05-01_21-30-00", L"20240501"},
      {L"/x/y/W3L_20240501", L"20240501"},
      {L"/x/y/W3L_20240501_2211", L"202405012"},
      {L"/x/y/W3L_", L""},
      {L"/x/y/W3L_abc", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionDateDigits(c.folder), c.digits) << c.folder;
}

TEST(ClassifyLogFile, PrefixesInOrderCaseSensitive) {
  EXPECT_EQ(ClassifyLogFile(L"corelog24-05-01.log"), LogFileKind::kCore);
  EXPECT_EQ(ClassifyLogFile(L"/a/b/DxWorker.dll_2024.log"), LogFileKind::kDxWorker);
  EXPECT_EQ(ClassifyLogFile(L"Main_1.log"), LogFileKind::kMain);
  EXPECT_FALSE(ClassifyLogFile(L"CoreLog.log"));
  EXPECT_FALSE(ClassifyLogFile(L"main_1.log"));
  EXPECT_FALSE(ClassifyLogFile(L"x_corelog.log"));
  EXPECT_FALSE(ClassifyLogFile(L"DxWorker.dll"));
}

}  // namespace
}  // namespace tovra
