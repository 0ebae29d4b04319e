// The catalog resource inside a Windows executable, read the way start-up reads it.
#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <iterator>

#include "catalog/embedded_catalog.h"
#include "catalog/hero_catalog.h"
#include "win32/gdiplus_test_environment.h"

namespace tovra {
namespace {

TEST(EmbeddedCatalogResource, IsTheCommittedBlobAndLoads) {
  const BlobView blob = EmbeddedCatalogBlob();
  ASSERT_NE(blob.data, nullptr);
  // Wine maps the Unix root to Z:.
  std::ifstream file(std::string("Z:") + TOVRA_SOURCE_DIR + "/assets/hero_catalog.bin", std::ios::binary);
  const std::vector<char> committed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(blob.size, committed.size());
  EXPECT_EQ(0, std::memcmp(blob.data, committed.data(), blob.size));

  const HeroCatalog catalog = LoadHeroCatalog(blob.data, blob.size);
  ASSERT_EQ(catalog.size(), 127u);
  EXPECT_EQ(catalog.front().code, L"H906");
  EXPECT_EQ(catalog.back().code, L"anchor_eA63");
  EXPECT_EQ(catalog[1].aliases, L"\u718a\u6218\u58eb[\u673a\u7532\u5973\u7248]");
  for (const HeroCatalogEntry& e : catalog) {
    EXPECT_EQ(e.portrait.width, 64);
    EXPECT_EQ(e.portrait.height, 64);
  }
}

}  // namespace
}  // namespace tovra
