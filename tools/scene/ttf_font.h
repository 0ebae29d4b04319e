#pragma once
// A TrueType face for the asset generators, read with stb_truetype. A
// generator includes stb_truetype.h with STB_TRUETYPE_IMPLEMENTATION before
// this header; its implementation part has no guard of its own.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef __STB_INCLUDE_STB_TRUETYPE_H__
#include <stb/stb_truetype.h>
#endif

namespace tovra::tools {

class TtfFont {
 public:
  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data());
    const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
    return offset >= 0 && stbtt_InitFont(&info_, bytes, offset) != 0;
  }

  const stbtt_fontinfo& Info() const { return info_; }

  // The pen's advance after ch, in pixels at scale.
  float Advance(char ch, float scale) const {
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&info_, ch, &advance, &lsb);
    return advance * scale;
  }

  // The top of a letter's box above the baseline, in font units.
  int LetterTop(char ch) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBox(&info_, ch, &x0, &y0, &x1, &y1);
    return y1;
  }
  int LetterHeight(char ch) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBox(&info_, ch, &x0, &y0, &x1, &y1);
    return y1 - y0;
  }

  // Sets the line from penX on baseline, the pen moving by each advance plus
  // tracking, and hands every glyph's coverage to glyph(coverage, width,
  // height, left, top), with coverage 0-255 row by row.
  template <typename Glyph>
  void Layout(const std::string& text, float scale, double penX, double baseline, double tracking,
              Glyph&& glyph) const {
    for (const char ch : text) {
      int w = 0, h = 0, xoff = 0, yoff = 0;
      unsigned char* bitmap = stbtt_GetCodepointBitmap(&info_, scale, scale, ch, &w, &h, &xoff, &yoff);
      glyph(static_cast<const unsigned char*>(bitmap), w, h, static_cast<int>(std::lround(penX)) + xoff,
            static_cast<int>(std::lround(baseline)) + yoff);
      stbtt_FreeBitmap(bitmap, nullptr);
      penX += Advance(ch, scale) + tracking;
    }
  }

 private:
  std::vector<char> data_;
  stbtt_fontinfo info_{};
};

}  // namespace tovra::tools
