/*
 * Turns the catalog blob into a list of entries and finds entries by code. After the four magic
 * bytes, a bounds-checked reader moves forward through a count and then, for each entry, five
 * 32-bit fields, three UTF-8 texts and the image bytes. A read past the end throws, which discards
 * the list built so far; bytes after the last entry are ignored.
 */
#include "catalog/hero_catalog.h"

#include <stdexcept>
#include <string_view>

#include "common/text_convert.h"
#include "detect/image_codec.h"

namespace tovra {
namespace {

class BlobReader {
 public:
  BlobReader(const uint8_t* data, size_t size) : cursor_(data), end_(data + size) {}

  size_t Remaining() const { return static_cast<size_t>(end_ - cursor_); }

  // Little-endian, assembled byte by byte, so the cursor needs no alignment.
  uint32_t ReadUint32(const char* error) {
    if (Remaining() < 4) throw std::runtime_error(error);
    const uint32_t v = static_cast<uint32_t>(cursor_[0]) | (static_cast<uint32_t>(cursor_[1]) << 8) |
                       (static_cast<uint32_t>(cursor_[2]) << 16) | (static_cast<uint32_t>(cursor_[3]) << 24);
    cursor_ += 4;
    return v;
  }

  const uint8_t* Take(uint32_t length, const char* error) {
    // Comparing against what remains, not advancing first, keeps a length such as 0xFFFFFFFF from
    // moving the cursor out of the buffer.
    if (Remaining() < length) throw std::runtime_error(error);
    const uint8_t* start = cursor_;
    cursor_ += length;
    return start;
  }

  std::wstring ReadText(uint32_t length) {
    const uint8_t* p = Take(length, "catalog bounds");
    return Utf8ToWide(std::string_view(reinterpret_cast<const char*>(p), length));
  }

 private:
  const uint8_t* cursor_;
  const uint8_t* end_;
};

}  // namespace

HeroCatalog LoadHeroCatalog(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 8 || data[0] != 'T' || data[1] != 'V' || data[2] != 'P' || data[3] != '1') {
    throw std::runtime_error("invalid catalog");
  }
  BlobReader reader(data + 4, size - 4);
  const uint32_t count = reader.ReadUint32("invalid catalog");
  HeroCatalog catalog;
  // The count is not used to reserve memory; one that is too large ends in a "catalog bounds"
  // throw when the data runs out.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t codeLength = reader.ReadUint32("catalog bounds");
    const uint32_t nameLength = reader.ReadUint32("catalog bounds");
    const uint32_t aliasesLength = reader.ReadUint32("catalog bounds");
    const uint32_t pngLength = reader.ReadUint32("catalog bounds");
    const uint32_t anchorFlag = reader.ReadUint32("catalog bounds");
    HeroCatalogEntry entry;
    entry.code = reader.ReadText(codeLength);
    entry.name = reader.ReadText(nameLength);
    entry.aliases = reader.ReadText(aliasesLength);
    const uint8_t* png = reader.Take(pngLength, "catalog PNG bounds");
    entry.portrait = DecodeImageBytes(png, pngLength);
    entry.isAnchor = anchorFlag != 0;
    // An undecodable portrait drops its entry silently; the rest still loads.
    if (entry.portrait.IsValid()) catalog.push_back(std::move(entry));
  }
  if (catalog.empty()) throw std::runtime_error("empty catalog");
  return catalog;
}

const HeroCatalogEntry* FindCatalogEntry(const HeroCatalog& catalog, const std::wstring& code) {
  for (const HeroCatalogEntry& entry : catalog) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace tovra
