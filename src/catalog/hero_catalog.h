#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "detect/pixel_image.h"

namespace tovra {

struct HeroCatalogEntry {
  std::wstring code;
  std::wstring name;
  std::wstring aliases;
  PixelImage portrait;
  bool isAnchor = false;
};

using HeroCatalog = std::vector<HeroCatalogEntry>;

// Parses the embedded "TVP1" blob. Throws std::runtime_error with one of
// "invalid catalog", "catalog bounds", "catalog PNG bounds", "empty catalog";
// nothing of a partly read blob escapes.
HeroCatalog LoadHeroCatalog(const uint8_t* data, size_t size);

// First entry, in catalog order, whose code matches exactly; nullptr if none.
const HeroCatalogEntry* FindCatalogEntry(const HeroCatalog& catalog, const std::wstring& code);

}  // namespace tovra
