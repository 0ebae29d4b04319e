/*
 * Checks the way from a hero id to its code, portrait and display name, using the embedded catalog
 * and tables. A replaceable decodeFile stands in for the disk, so the tests can see which paths
 * are read and how often. The last test checks that the alias table, the name table and the
 * catalog agree with one another.
 */
#include "catalog/hero_lookup.h"

#include <gtest/gtest.h>

#include <set>

#include "catalog/embedded_catalog.h"
#include "catalog/hero_tables.h"

namespace tovra {
namespace {

// Parsed on first use and shared by the tests, so portrait addresses stay the same and can be
// compared.
const HeroCatalog& Catalog() {
  static const HeroCatalog catalog = [] {
    const BlobView blob = EmbeddedCatalogBlob();
    return LoadHeroCatalog(blob.data, blob.size);
  }();
  return catalog;
}

TEST(HeroCodeFromId, FourAlphanumericBytesMostSignificantFirst) {
  struct Case {
    int64_t id;
    const wchar_t* code;  // nullptr: no code
  };
  // The rejected ids contain '-' (0x2D), a byte above ASCII (0xB6) or a zero top byte, or are
  // zero, wider than 32 bits or negative.
  const Case cases[] = {
      {0x48393036, L"H906"},    {0x48757468, L"Huth"}, {0x30303030, L"0000"}, {0, nullptr},
      {0x48392D36, nullptr},    {0x483930B6, nullptr}, {0x00393036, nullptr}, {0x1'48393036LL, nullptr},
      {-0x48393036LL, nullptr}, {0x7A7A7A7A, L"zzzz"},
  };
  for (const Case& c : cases) {
    const auto code = HeroCodeFromId(c.id);
    if (c.code == nullptr) {
      EXPECT_FALSE(code.has_value()) << std::hex << c.id;
    } else {
      ASSERT_TRUE(code.has_value()) << std::hex << c.id;
      EXPECT_EQ(*code, c.code);
    }
  }
  // The same id is refused by HeroCodeFromId above; the plain byte conversion keeps the '-'.
  EXPECT_EQ(HeroCodeBytes(0x48392D36), std::wstring(L"H9-6"));
}

TEST(HeroPortrait, CatalogPortraitsThroughTheAliasTable) {
  PortraitFileCache cache;
  // Reaching the file decoder at all fails the test.
  cache.decodeFile = [](const std::wstring&) -> PixelImage {
    ADD_FAILURE() << "catalog heroes never touch the platform folder";
    return {};
  };
  struct Case {
    const char* code;
    const wchar_t* entry;
  };
  const Case cases[] = {{"H906", L"H906"}, {"H95S", L"Huth"}, {"H98Y", L"Hpal2"}, {"Edem", L"E01P"}, {"O015", L"O015"}};
  for (const Case& c : cases) {
    // Packs the characters with the first one highest, the reverse of HeroCodeBytes: "H95S"
    // becomes 0x48393553.
    const int64_t id = (int64_t{c.code[0]} << 24) | (c.code[1] << 16) | (c.code[2] << 8) | c.code[3];
    const PixelImage* portrait = HeroPortrait(Catalog(), cache, id, L"/games/P/bins/log");
    ASSERT_NE(portrait, nullptr) << c.code;
    // Equal addresses show that the catalog's own image is returned, not a copy.
    EXPECT_EQ(portrait, &FindCatalogEntry(Catalog(), c.entry)->portrait) << c.code;
  }
}

TEST(HeroPortrait, FallsBackToThePlatformFolderAndCachesHitsOnly) {
  std::vector<std::wstring> reads;
  bool fileExists = false;
  PortraitFileCache cache;
  // Records each path and reads fileExists at call time, so the file can "appear" halfway through
  // the test.
  cache.decodeFile = [&](const std::wstring& path) {
    reads.push_back(path);
    return fileExists ? PixelImage{2, 2, {1, 2, 3, 4}} : PixelImage{};
  };
  const int64_t h907 = 0x48393037;
  EXPECT_EQ(HeroPortrait(Catalog(), cache, h907, L"/games/P/bins/log"), nullptr);
  EXPECT_EQ(HeroPortrait(Catalog(), cache, h907, L"/games/P/bins/log"), nullptr);
  ASSERT_EQ(reads.size(), 2u) << "a missing file is tried again at every paint";
  EXPECT_EQ(reads[0], L"/games/P/resource/HeroRes/10002/H907.jpg");

  fileExists = true;
  // This third read succeeds and is stored in the cache.
  const PixelImage* first = HeroPortrait(Catalog(), cache, h907, L"/games/P/bins/log");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pixels, (std::vector<uint32_t>{1, 2, 3, 4}));
  // The path is normalised before it becomes the cache key, so another spelling of the same folder
  // finds the stored image and the count stays at 3.
  EXPECT_EQ(HeroPortrait(Catalog(), cache, h907, L"/games/P/bins/./log/"), first) << "same normalised path";
  EXPECT_EQ(reads.size(), 3u);

  EXPECT_EQ(HeroPortrait(Catalog(), cache, h907, L""), nullptr) << "no log folder, no fallback";
  // The '-' in this id yields no code, so the lookup ends before a path is built.
  EXPECT_EQ(HeroPortrait(Catalog(), cache, 0x48392D36, L"/games/P/bins/log"), nullptr);
  EXPECT_EQ(reads.size(), 3u);
}

TEST(PlatformPortraitPath, TwoFoldersAboveTheLogFolder) {
  EXPECT_EQ(PlatformPortraitPath(L"/g/P/bins/log", L"H907"), L"/g/P/resource/HeroRes/10002/H907.jpg");
  EXPECT_EQ(PlatformPortraitPath(L"/g/P/bins/log/", L"H907"), L"/g/P/resource/HeroRes/10002/H907.jpg");
  // "x/.." and the doubled slash must be resolved before going up two folders; otherwise they
  // would be counted as folders.
  EXPECT_EQ(PlatformPortraitPath(L"/g/P/x/../bins//log", L"H907"), L"/g/P/resource/HeroRes/10002/H907.jpg");
}

TEST(HeroDisplayName, TellingRowsAndUnknownCodes) {
  struct Case {
    const wchar_t* code;
    const wchar_t* name;
  };
  const Case cases[] = {
      {L"H906", L"\u7cbe\u7075\u5b88\u536b"},
      {L"H95S", L"\u718a\u6218\u58eb[\u673a\u7532\u5973\u7248]"},
      {L"H00A", L"\u5723\u9a91\u58eb"},
      {L"H98Y", L"\u5723\u6559\u519b"},
      {L"Edem", L"\u654c\u6cd5\u5e08"},
      {L"E01P", L"Dummy: SlowTurn-Range"},
      {L"H90D", L"\u9009\u62e9"},
      {L"H909", L"\u5e78\u8fd0\u65f6\u5149"},
      {L"H900", L"Roshan"},
  };
  // A missing name becomes "?", which shows up as an ordinary mismatch for that code.
  for (const Case& c : cases) EXPECT_EQ(HeroDisplayName(c.code).value_or(L"?"), c.name) << c.code;
  // The catalog has "Hpal2", but the shorter code has no name row; codes must match in full and in
  // case.
  EXPECT_FALSE(HeroDisplayName(L"Hpal").has_value());
  EXPECT_FALSE(HeroDisplayName(L"h906").has_value());
  EXPECT_TRUE(HeroDisplayName(L"H907").has_value()) << "one of the 118 rows beyond the alias table";
}

TEST(HeroTables, ShapeOfTheEmbeddedTables) {
  std::set<std::wstring> aliasCodes, nameCodes, selfMapped;
  for (const PortraitAlias& row : kPortraitAliasTable) {
    EXPECT_TRUE(aliasCodes.insert(row.objectCode).second) << "duplicate object code";
    // insert reports false in second when the code is already in the set, which exposes a
    // duplicate row.
    EXPECT_NE(FindCatalogEntry(Catalog(), row.catalogCode), nullptr) << "alias to a missing entry";
    if (std::wstring(row.objectCode) == row.catalogCode) selfMapped.insert(row.objectCode);
  }
  for (const HeroName& row : kHeroNameTable) EXPECT_TRUE(nameCodes.insert(row.objectCode).second);
  // The catalog's 124 heroes without "Hpal2"; the loop below confirms that each of the others maps
  // to itself.
  EXPECT_EQ(selfMapped.size(), 123u);
  // Each hero reachable through the alias table must also have a display name.
  for (const std::wstring& code : aliasCodes) EXPECT_EQ(nameCodes.count(code), 1u);
  for (const HeroCatalogEntry& e : Catalog()) {
    if (!e.isAnchor && e.code != L"Hpal2") {
      EXPECT_EQ(selfMapped.count(e.code), 1u);
    }
  }
  EXPECT_EQ(aliasCodes.count(L"Hpal"), 0u);
  EXPECT_EQ(std::wstring(kPortraitAliasTable.front().objectCode), L"H906");
  EXPECT_EQ(std::wstring(kPortraitAliasTable.back().objectCode), L"H9B6");
}

}  // namespace
}  // namespace tovra
