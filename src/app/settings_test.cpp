/*
 * Tests the settings rules against an in-memory store: defaults, display flags, the grid's text
 * form, and the platform path with its confirmation step. Most tests write through one function
 * and read back through another, so the key names and formats of both sides are held together. The
 * path confirmation test also needs real folders, which it makes below the temporary directory and
 * removes at its end.
 */
#include "app/settings.h"

#include <filesystem>

#include "app/memory_settings_store_test_support.h"
#include "app/platform_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tovra {
namespace {

using testing_support::MemoryStore;

// Exact comparison works here because the grids used have at most six decimals, which the text
// form keeps in full.
bool SameGrid(const GridGeometry& a, const GridGeometry& b) {
  return a.originX == b.originX && a.originY == b.originY && a.stepX == b.stepX && a.stepY == b.stepY &&
         a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight;
}

TEST(ReadSettings, DefaultsWithoutAFile) {
  MemoryStore store;
  DisplayAndGrid m;
  // Both flags start as false so that true afterwards can only come from ReadSettings, not from
  // the struct's own initialisers.
  m.showRerollRow = m.showSkinRow = false;
  ReadSettings(store, m);
  EXPECT_TRUE(m.showRerollRow);
  EXPECT_TRUE(m.showSkinRow);
  EXPECT_TRUE(SameGrid(m.currentGrid, kDefaultGrid));
  EXPECT_EQ(ReadPlatformPath(store), L"");
  EXPECT_EQ(ReadServerUrl(store), L"http://127.0.0.1:8730/api");
}

TEST(ReadSettings, DisplayFlags) {
  struct Case {
    const wchar_t* value;
    bool shown;
  };
  // Any number but 0 shows the row. A key that is present but empty or not numeric reads as 0 and
  // hides it, unlike a missing key, which shows it.
  const Case cases[] = {{L"1", true}, {L"0", false}, {L"2", true}, {L"abc", false}, {L"", false}};
  for (const Case& c : cases) {
    MemoryStore store;
    store.values[{L"display", L"showReroll"}] = c.value;
    DisplayAndGrid m;
    ReadSettings(store, m);
    EXPECT_EQ(m.showRerollRow, c.shown) << c.value;
    EXPECT_TRUE(m.showSkinRow);
  }
}

TEST(ParseGridSetting, FormatAndValidation) {
  struct Case {
    const wchar_t* text;
    bool accepted;
  };
  // The right edge is originX + 3 * stepX + cellWidth, so 0.76 + 0.15 + 0.1 gives 1.01 and is
  // refused. The bottom is originY + 2 * stepY + cellHeight and may pass 1.0 a little: 0.8 + 0.16
  // + 0.06 = 1.02 is accepted, 0.8 + 0.18 + 0.06 = 1.04 is not. A blank may come before a number
  // but not before a comma.
  const Case cases[] = {
      {L"0.772650,0.782400,0.054600,0.071300,0.047300,0.067400", true},
      {L" 0.7, 0.5, 0.05, 0.07, 0.04, 0.06", true},
      {L"0.7,0.5,0.05,0.07,0.04", false},
      {L"0.7;0.5;0.05;0.07;0.04;0.06", false},
      {L"0.7 ,0.5,0.05,0.07,0.04,0.06", false},
      {L"0.76,0.5,0.05,0.07,0.1,0.06", false},  // fourth column ends at 1.01
      {L"0.75,0.5,0.05,0.07,0.1,0.06", true},   // ends at exactly 1.0
      {L"0.5,0.8,0.05,0.08,0.06,0.06", true},   // bottom at 1.02
      {L"0.5,0.8,0.05,0.09,0.06,0.06", false},
      {L"-0.1,0.5,0.05,0.07,0.04,0.06", false},
      {L"0.7,0.5,0.05,0.07,0.005,0.06", false},
      {L"", false},
      {L"nan,0.5,0.05,0.07,0.04,0.06", false},
      {L"0.7,0.5,0.05,0.07,0.04,1e400", false},
  };
  for (const Case& c : cases) {
    // Starting from a known grid shows whether a refused text changed any field.
    GridGeometry g = kDefaultGrid;
    EXPECT_EQ(ParseGridSetting(c.text, &g), c.accepted) << c.text;
    if (!c.accepted) {
      EXPECT_TRUE(SameGrid(g, kDefaultGrid)) << c.text;
    }
  }
  GridGeometry g;
  ASSERT_TRUE(ParseGridSetting(L"0.7,0.5,0.05,0.07,0.04,0.06", &g));
  EXPECT_EQ(g.originX, 0.7);
  EXPECT_EQ(g.cellHeight, 0.06);
}

TEST(SaveGrid, SixFixedNumbersAndTheyReadBack) {
  MemoryStore store;
  SaveGrid(store, kDefaultGrid);
  EXPECT_EQ((store.values[{L"capture", L"grid"}]), L"0.772650,0.782400,0.054600,0.071300,0.047300,0.067400");
  // Three decimals or fewer survive the six that are written, so the grid read back is equal, not
  // just close.
  const GridGeometry calibrated{0.7, 0.75, 0.05, 0.07, 0.045, 0.065};
  SaveGrid(store, calibrated);
  DisplayAndGrid m;
  ReadSettings(store, m);
  EXPECT_TRUE(SameGrid(m.currentGrid, calibrated));
  // A right edge a hair past 1.0 is saved, and then refused at the next start.
  SaveGrid(store, GridGeometry{0.7505, 0.75, 0.05, 0.07, 0.1, 0.065});
  // The saved right edge is 0.7505 + 0.15 + 0.1 = 1.0005; SaveGrid does not check it, ReadSettings
  // does.
  DisplayAndGrid next;
  next.currentGrid = kDefaultGrid;
  ReadSettings(store, next);
  EXPECT_TRUE(SameGrid(next.currentGrid, kDefaultGrid));
}

TEST(SaveDisplaySetting, RowsAndTheirKeys) {
  MemoryStore store;
  // The two rows get opposite values, so swapped keys would be noticed.
  SaveDisplaySetting(store, CardRow::kReroll, false);
  SaveDisplaySetting(store, CardRow::kSkin, true);
  EXPECT_EQ((store.values[{L"display", L"showReroll"}]), L"0");
  EXPECT_EQ((store.values[{L"display", L"showSkin"}]), L"1");
  DisplayAndGrid m;
  ReadSettings(store, m);
  EXPECT_FALSE(m.showRerollRow);
  EXPECT_TRUE(m.showSkinRow);
  EXPECT_TRUE(SavePlatformPath(store, L"D:\\P\\bins\\log"));
  EXPECT_EQ(ReadPlatformPath(store), L"D:\\P\\bins\\log");
  store.failWrites = true;
  EXPECT_FALSE(SavePlatformPath(store, L"E:\\x")) << "a failed write is reported to the dialog";
}

TEST(ConfirmPlatformPath, SavesTheResolvedFolderNotTheTypedText) {
  namespace fs = std::filesystem;
  const fs::path install = fs::temp_directory_path() / "tovra_confirm_path" / "P";
  fs::create_directories(install / "bins" / "log");
  MemoryStore store;
  // The typed text names the install folder with blanks, quotes and a trailing "/./" around it;
  // what is accepted and stored is the log folder below it.
  const PathConfirmation ok = ConfirmPlatformPath(L"  \"" + install.wstring() + L"/./\" ", store);
  ASSERT_TRUE(ok.accepted);
  EXPECT_EQ(ok.logFolder, (install / "bins" / "log").wstring());
  EXPECT_EQ(ReadPlatformPath(store), ok.logFolder);

  // The store still holds the accepted folder here, so a write by either refused path would show
  // in the check after the loop.
  for (const std::wstring& typed : {std::wstring(L""), (install / "missing").wstring()}) {
    const PathConfirmation bad = ConfirmPlatformPath(typed, store);
    EXPECT_FALSE(bad.accepted);
    EXPECT_EQ(bad.message, kPathInvalidMessage);
  }
  EXPECT_EQ(ReadPlatformPath(store), ok.logFolder) << "a refused path saves nothing";

  // The same folder was accepted above, so the failing write is the only reason left for a
  // refusal.
  store.failWrites = true;
  const PathConfirmation unsaved = ConfirmPlatformPath(install.wstring(), store);
  EXPECT_FALSE(unsaved.accepted) << "a folder that cannot be saved is not used";
  EXPECT_EQ(unsaved.message, kPathSaveFailedMessage);
  fs::remove_all(install.parent_path());
}

}  // namespace
}  // namespace tovra
