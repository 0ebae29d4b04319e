#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "catalog/hero_catalog.h"
#include "detect/pixel_image.h"

namespace tovra {

// Pictures read from the platform's own hero folder, by full path. Never
// emptied: a decoded file is read once per run; a failed read is retried.
struct PortraitFileCache {
  std::map<std::wstring, PixelImage> images;
  // Replaceable so tests can count reads; defaults to DecodeImageFile.
  std::function<PixelImage(const std::wstring&)> decodeFile;
};

// The game's 32-bit object identifier as a four-character code ("H906"), or
// none when it is 0, wider than 32 bits, or not alphanumeric ASCII.
std::optional<std::wstring> HeroCodeFromId(int64_t heroId);

// The same four bytes without the character test, for the name lookup.
std::wstring HeroCodeBytes(int64_t heroId);

// The picture to draw for a picked hero: the catalog portrait through the
// alias table, else <install>\resource\HeroRes\10002\<code>.jpg two folders
// above the log folder. nullptr when there is none. The pointer stays valid
// for the catalog's and the cache's lifetime.
const PixelImage* HeroPortrait(const HeroCatalog& catalog, PortraitFileCache& cache, int64_t heroId,
                               const std::wstring& logFolder);

// Where the platform keeps its picture for code, given the log folder.
std::wstring PlatformPortraitPath(const std::wstring& logFolder, const std::wstring& code);

std::optional<std::wstring> HeroDisplayName(const std::wstring& code);

}  // namespace tovra
