/*
 * Checks the catalog loader with small hand-built blobs, with randomly damaged data and with the
 * embedded catalog itself. BlobBuilder writes the layout that the loader reads, and LoadError
 * turns the outcome into a string so that failures can be compared by message. The last test pins
 * the order, texts and anchor flags that the embedded catalog must have.
 */
#include "catalog/hero_catalog.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>

#include "catalog/embedded_catalog.h"
#include "scene/image_write.h"

namespace tovra {
namespace {

// Builds small blobs in the catalog layout.
class BlobBuilder {
 public:
  // The count is written as given and not derived from the entries added, so a blob can promise
  // more than it holds.
  explicit BlobBuilder(uint32_t count) {
    bytes_ = {'T', 'V', 'P', '1'};
    U32(count);
  }
  BlobBuilder& Entry(const std::string& code, const std::vector<uint8_t>& png, bool anchor = false,
                     const std::string& name = "n", const std::string& aliases = "") {
    U32(static_cast<uint32_t>(code.size()));
    U32(static_cast<uint32_t>(name.size()));
    U32(static_cast<uint32_t>(aliases.size()));
    U32(static_cast<uint32_t>(png.size()));
    // The loader takes a nonzero flag as true; writing 7 instead of 1 checks that.
    U32(anchor ? 7u : 0u);
    bytes_.insert(bytes_.end(), code.begin(), code.end());
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    bytes_.insert(bytes_.end(), aliases.begin(), aliases.end());
    bytes_.insert(bytes_.end(), png.begin(), png.end());
    return *this;
  }
  // Appends bytes as they are, for cut fields, forged lengths and trailing data that Entry cannot
  // produce.
  BlobBuilder& Raw(std::vector<uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  std::vector<uint8_t> Bytes() const { return bytes_; }

 private:
  // Least significant byte first, matching the loader's ReadUint32.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> Png(uint32_t color) {
  return tools::EncodePngRgb(PixelImage{8, 8, std::vector<uint32_t>(64, color)});
}

// Success gives "loaded". An exception not derived from std::runtime_error is not caught here and
// fails the calling test.
std::string LoadError(const std::vector<uint8_t>& blob) {
  try {
    LoadHeroCatalog(blob.data(), blob.size());
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "loaded";
}

TEST(LoadHeroCatalog, FailuresCarryTheirExactMessage) {
  const std::vector<uint8_t> png = Png(0xFF808080u);
  std::vector<uint8_t> cutPng = BlobBuilder(1).Entry("H906", png).Bytes();
  // The image bytes come last in an entry, so removing one byte leaves every length field and text
  // whole and makes only the image read fail.
  cutPng.pop_back();
  std::vector<uint8_t> cutName = BlobBuilder(1).Entry("H906", png, false, "long name").Bytes();
  // 8 bytes of magic and count, 20 of length fields, 4 of code, then 3 of the 9 name bytes.
  cutName.resize(8 + 20 + 4 + 3);
  struct Case {
    const char* label;
    std::vector<uint8_t> blob;
    std::string message;
  };
  // In "huge png length" the single 'X' is used up as the one-byte code, so no bytes remain for an
  // image claiming 0xFFFFFFFF. "nothing decodes" passes all bounds checks and fails only because
  // no entry is left.
  const Case cases[] = {
      {"empty", {}, "invalid catalog"},
      {"seven bytes", {'T', 'V', 'P', '1', 1, 0, 0}, "invalid catalog"},
      {"wrong magic", {'T', 'V', 'P', '2', 1, 0, 0, 0}, "invalid catalog"},
      {"count zero", BlobBuilder(0).Bytes(), "empty catalog"},
      {"count says two, one follows", BlobBuilder(2).Entry("H906", png).Bytes(), "catalog bounds"},
      {"length field cut", BlobBuilder(1).Raw({5, 0, 0, 0, 1, 0}).Bytes(), "catalog bounds"},
      {"name runs past the end", cutName, "catalog bounds"},
      {"portrait cut short", cutPng, "catalog PNG bounds"},
      {"huge png length",
       BlobBuilder(1).Raw({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'X'}).Bytes(),
       "catalog PNG bounds"},
      {"nothing decodes", BlobBuilder(2).Entry("A", {1, 2, 3}).Entry("B", {}).Bytes(), "empty catalog"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.blob), c.message) << c.label;
}

TEST(LoadHeroCatalog, DropsUndecodablePortraitsAndKeepsOrder) {
  // "Hbad" has well-formed lengths but only four image bytes, so its portrait fails to decode
  // while the reader stays in step for the entry after it.
  const std::vector<uint8_t> blob = BlobBuilder(3)
                                        .Entry("H906", Png(0xFF102030u), false, "\xe7\xb2\xbe", "a / b")
                                        .Entry("Hbad", {0x89, 'P', 'N', 'G'})
                                        .Entry("anchor_skin", Png(0xFF405060u), true)
                                        .Raw({0xDE, 0xAD})  // trailing bytes are not examined
                                        .Bytes();
  const HeroCatalog catalog = LoadHeroCatalog(blob.data(), blob.size());
  ASSERT_EQ(catalog.size(), 2u);
  EXPECT_EQ(catalog[0].code, L"H906");
  EXPECT_EQ(catalog[0].name, L"\u7cbe");
  EXPECT_EQ(catalog[0].aliases, L"a / b");
  EXPECT_FALSE(catalog[0].isAnchor);
  EXPECT_EQ(catalog[0].portrait.pixels[0], 0xFF102030u);
  EXPECT_EQ(catalog[1].code, L"anchor_skin");
  EXPECT_TRUE(catalog[1].isAnchor);
  // The result points into the catalog itself, so addresses are compared.
  EXPECT_EQ(FindCatalogEntry(catalog, L"anchor_skin"), &catalog[1]);
  EXPECT_EQ(FindCatalogEntry(catalog, L"h906"), nullptr) << "codes are case-sensitive";
  EXPECT_EQ(FindCatalogEntry(catalog, L"Hbad"), nullptr);
}

TEST(LoadHeroCatalog, RandomDamageNeverCrashes) {
  const BlobView embedded = EmbeddedCatalogBlob();
  // The first few entries are enough to reach every branch quickly.
  std::vector<uint8_t> base(embedded.data, embedded.data + std::min<size_t>(embedded.size, 60000));
  // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  std::mt19937 rng(20261215);
  const std::set<std::string> allowed = {"invalid catalog", "catalog bounds", "catalog PNG bounds", "empty catalog",
                                         "loaded"};
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> blob = base;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % blob.size();
      switch (rng() % 3) {
        case 0:
          blob[at] = static_cast<uint8_t>(rng());
          break;
        case 1:
          // Cuts the blob at a random point. With at == 0 it becomes empty, and the check after
          // the switch must stop the edits, because the next modulo would divide by zero.
          blob.resize(at);
          break;
        default:
          blob[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
      }
      if (blob.empty()) break;
    }
    // Damage may still leave a loadable blob, so "loaded" is accepted too; what matters is that no
    // other message or exception type appears.
    EXPECT_EQ(allowed.count(LoadError(blob)), 1u);
  }
}

TEST(EmbeddedCatalog, HoldsTheShippedEntriesInOrder) {
  const BlobView blob = EmbeddedCatalogBlob();
  const HeroCatalog catalog = LoadHeroCatalog(blob.data, blob.size);
  ASSERT_EQ(catalog.size(), 127u);
  EXPECT_EQ(catalog[0].code, L"H906");
  EXPECT_EQ(catalog[23].code, L"Hpal2");
  EXPECT_EQ(catalog[123].code, L"O015");
  // The 124 heroes take indices 0 to 123, and the three anchors follow at 124 to 126.
  EXPECT_EQ(catalog[124].code, L"anchor_reroll");
  EXPECT_EQ(catalog[125].code, L"anchor_skin");
  EXPECT_EQ(catalog[126].code, L"anchor_eA63");
  // Sample rows chosen to cover an empty alias, several aliases joined by " / ", a name equal to
  // its code, and the anchors.
  struct Telling {
    const wchar_t* code;
    const wchar_t* name;
    const wchar_t* aliases;
    bool anchor;
  };
  const Telling telling[] = {
      {L"H906", L"\u7cbe\u7075\u5b88\u536b", L"", false},
      {L"Huth", L"\u718a\u6218\u58eb", L"\u718a\u6218\u58eb[\u673a\u7532\u5973\u7248]", false},
      {L"Odrt", L"\u9884\u8a00\u8005", L"\u5723\u9a91\u58eb", false},
      {L"Hpal2", L"Hpal2", L"\u5723\u6559\u519b / \u5723\u6559\u519b[\u5929\u4f7f\u73a9\u5076]", false},
      {L"anchor_reroll", L"\u91cd\u9009\u82f1\u96c4", L"", true},
      {L"anchor_skin", L"\u76ae\u80a4\u82f1\u96c4", L"", true},
      {L"anchor_eA63", L"\u5feb\u6377\u62fe\u53d6", L"", true},
  };
  for (const Telling& t : telling) {
    const HeroCatalogEntry* e = FindCatalogEntry(catalog, t.code);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, t.name);
    EXPECT_EQ(e->aliases, t.aliases);
    EXPECT_EQ(e->isAnchor, t.anchor);
  }
  // Holds whole pixel arrays, so a size of 127 proves that no two portraits are identical.
  std::set<std::vector<uint32_t>> distinct;
  for (size_t i = 0; i < catalog.size(); ++i) {
    EXPECT_EQ(catalog[i].portrait.width, 64);
    EXPECT_EQ(catalog[i].portrait.height, 64);
    EXPECT_EQ(catalog[i].isAnchor, i >= 124);
    distinct.insert(catalog[i].portrait.pixels);
  }
  EXPECT_EQ(distinct.size(), 127u);
}

}  // namespace
}  // namespace tovra
