#pragma once
// The one face of every window and paint, and the fonts a paint keeps.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "win32/gdi_handles.h"

namespace tovra::win32 {

// "Microsoft YaHei UI" at a character height of `height` pixels; Wine and
// systems without it fall back to a face with the same glyphs.
inline UniqueGdiObject CreateUiFont(int32_t height, int32_t weight = FW_NORMAL) {
  return UniqueGdiObject(CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei UI"));
}

// Fonts kept across paints by height and weight: a paint draws dozens of short
// runs in a handful of sizes, and creating a font costs more than drawing a
// run with it. A drag of the panel's border goes through many sizes, so the
// least recently used font goes once the cache is full. A font from Get is
// for one draw call only, since a later Get may delete it.
class FontCache {
 public:
  explicit FontCache(size_t capacity = 24) : capacity_(capacity > 0 ? capacity : 1) {}

  // nullptr when GDI refuses to make the font.
  HFONT Get(int32_t height, int32_t weight) {
    ++clock_;
    for (Entry& e : entries_) {
      if (e.height == height && e.weight == weight) {
        e.lastUse = clock_;
        return static_cast<HFONT>(e.font.Get());
      }
    }
    UniqueGdiObject font = CreateUiFont(height, weight);
    if (!font) return nullptr;
    if (entries_.size() >= capacity_) {
      Entry* oldest = &entries_.front();
      for (Entry& e : entries_) {
        if (e.lastUse < oldest->lastUse) oldest = &e;
      }
      *oldest = Entry{height, weight, clock_, std::move(font)};
      return static_cast<HFONT>(oldest->font.Get());
    }
    entries_.push_back(Entry{height, weight, clock_, std::move(font)});
    return static_cast<HFONT>(entries_.back().font.Get());
  }

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    int32_t height;
    int32_t weight;
    uint64_t lastUse;
    UniqueGdiObject font;
  };
  std::vector<Entry> entries_;
  size_t capacity_;
  uint64_t clock_ = 0;
};

}  // namespace tovra::win32
