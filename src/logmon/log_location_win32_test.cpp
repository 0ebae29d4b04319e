// Windows path rules of the log folder lookup, on real folders (Wine maps Z: to /).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "logmon/log_location.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

// Builds a real tree in which P has both bins\log and log, Only has just a capitalised Log, and
// one folder name is not ASCII.
class WindowsLogPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / "tovra_winpaths";
    // The folder name is fixed, so whatever an interrupted run left behind has to go first.
    fs::remove_all(root_);
    fs::create_directories(root_ / L"P" / L"bins" / L"log" / L"10001" / L"W3L_2024-05-01_20-00-00");
    fs::create_directories(root_ / L"P" / L"log");
    fs::create_directories(root_ / L"Only" / L"Log");
    fs::create_directories(root_ / L"\u5e73\u53f0" / L"bins" / L"log");
    SetEnvironmentVariableW(L"TOVRA_PLATFORM", (root_ / L"P").wstring().c_str());
  }
  void TearDown() override { fs::remove_all(root_); }
  // Appends the text as it is instead of joining paths, so forward slashes and trailing separators
  // reach ResolveLogFolder just as a user would type them.
  std::wstring R(const std::wstring& rest) const { return root_.wstring() + rest; }
  fs::path root_;
};

TEST_F(WindowsLogPaths, ResolvesTheWaysUsersTypeIt) {
  const std::wstring log = (root_ / L"P" / L"bins" / L"log").wstring();
  struct Case {
    std::wstring input;
    std::wstring expected;  // empty: rejected
  };
  // Only\Log itself is rejected, while Only is accepted with the child spelled "log", not as it is
  // on disk.
  const Case cases[] = {
      {R(L"\\P"), log},
      {R(L"\\P\\"), log},
      {R(L"/P"), log},
      {R(L"\\P\\bins\\log"), log},
      {R(L"\\P\\bins\\log\\"), log},
      {R(L"\\P\\bins"), log},
      {L"  \"" + R(L"\\P") + L"\" \t", log},
      {L"%TOVRA_PLATFORM%", log},
      {L"\"%TOVRA_PLATFORM%\\bins\\.\\log\"", log},
      {R(L"\\Only\\Log"), L""},
      // Windows names are case-insensitive: "Only" holds a "log" child.
      {R(L"\\Only"), (root_ / L"Only" / L"log").wstring()},
      {R(L"\\missing"), L""},
      {R(L"\\\u5e73\u53f0"), (root_ / L"\u5e73\u53f0" / L"bins" / L"log").wstring()},
  };
  for (const Case& c : cases) {
    const ResolvedLogFolder r = ResolveLogFolder(c.input);
    EXPECT_EQ(r.accepted, !c.expected.empty()) << c.input.size();
    if (!c.expected.empty()) {
      EXPECT_EQ(r.logFolder, c.expected);
    }
  }
  // The search starts at the resolved folder and goes down two levels, through 10001 to the W3L_
  // folder.
  const std::optional<std::wstring> game = FindSessionFolder(log);
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(*game, log + L"\\10001\\W3L_2024-05-01_20-00-00");
  EXPECT_EQ(SessionDateDigits(*game), L"20240501");
}

TEST_F(WindowsLogPaths, DriveRootsAndRelativePaths) {
  // A bare drive root keeps its separator; a relative path becomes absolute.
  EXPECT_FALSE(ResolveLogFolder(L"Z:\\").accepted);
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(root_.wstring().c_str());
  const ResolvedLogFolder r = ResolveLogFolder(L"P");
  // Restored before the ASSERT, which leaves the test at once when it fails. Windows does not
  // delete a process's current directory, so TearDown could not remove root_ otherwise.
  SetCurrentDirectoryW(previous);
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.logFolder, (root_ / L"P" / L"bins" / L"log").wstring());
}

}  // namespace
}  // namespace tovra
