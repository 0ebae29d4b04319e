/*
 * Maps the game's numeric hero ids to four-character codes, and codes to portraits and display
 * names. A portrait is sought first in the catalog through the alias table, then in the file
 * cache, and last on disk in the platform's folder.
 */
#include "catalog/hero_lookup.h"

#include <filesystem>

#include "catalog/hero_tables.h"
#include "common/path_normal.h"
#include "detect/image_codec.h"

namespace tovra {
namespace {

bool IsAsciiAlnum(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<std::wstring> HeroCodeFromId(int64_t heroId) {
  // The range is checked before HeroCodeBytes cuts the id to 32 bits; otherwise 0x148393036 would
  // pass as "H906".
  if (heroId == 0 || heroId < 0 || heroId > 0xFFFFFFFFLL) return std::nullopt;
  std::wstring code = HeroCodeBytes(heroId);
  for (wchar_t c : code) {
    if (!IsAsciiAlnum(static_cast<uint32_t>(c))) return std::nullopt;
  }
  return code;
}

std::wstring HeroCodeBytes(int64_t heroId) {
  const auto id = static_cast<uint32_t>(heroId);
  std::wstring code(4, L'\0');
  // Shifts of 24, 16, 8 and 0 put the highest byte first: 0x48393036 gives "H906".
  for (int i = 0; i < 4; ++i) code[i] = static_cast<wchar_t>((id >> (24 - 8 * i)) & 0xFF);
  return code;
}

std::wstring PlatformPortraitPath(const std::wstring& logFolder, const std::wstring& code) {
  const std::filesystem::path install = NormalizedFolderPath(logFolder).parent_path().parent_path();
  return FromFsPath(install / L"resource" / L"HeroRes" / L"10002" / ToFsPath(code + L".jpg"));
}

const PixelImage* HeroPortrait(const HeroCatalog& catalog, PortraitFileCache& cache, int64_t heroId,
                               const std::wstring& logFolder) {
  const std::optional<std::wstring> code = HeroCodeFromId(heroId);
  if (!code) return nullptr;
  for (const PortraitAlias& row : kPortraitAliasTable) {
    if (*code == row.objectCode) {
      if (const HeroCatalogEntry* entry = FindCatalogEntry(catalog, row.catalogCode)) {
        return &entry->portrait;
      }
      // An alias whose catalog entry is absent falls through to the platform's file.
      break;
    }
  }
  if (logFolder.empty()) return nullptr;
  std::wstring path = PlatformPortraitPath(logFolder, *code);
  auto hit = cache.images.find(path);
  if (hit != cache.images.end()) return &hit->second;
  PixelImage image = cache.decodeFile ? cache.decodeFile(path) : DecodeImageFile(path);
  if (!image.IsValid()) return nullptr;
  // Map elements stay in place when others are added, so pointers returned earlier remain valid.
  return &cache.images.emplace(std::move(path), std::move(image)).first->second;
}

std::optional<std::wstring> HeroDisplayName(const std::wstring& code) {
  for (const HeroName& row : kHeroNameTable) {
    if (code == row.objectCode) return std::wstring(row.displayName);
  }
  return std::nullopt;
}

}  // namespace tovra
