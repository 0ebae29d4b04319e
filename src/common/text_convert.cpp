/*
 * Converts between UTF-8 and wide text, and masks characters that should not be drawn. Both
 * decoding functions share DecodeUtf8 and differ only in its strict flag; encoding goes code point
 * by code point through AppendUtf8. Where wchar_t has two bytes, code points from 0x10000 up are
 * split into or joined from surrogate pairs; otherwise one element holds one code point. No
 * function keeps state between calls.
 */
#include "common/text_convert.h"

#include <cstdint>

namespace tovra {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendCodePoint(std::wstring& out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200
      // give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
      return;
    }
  }
  out.push_back(static_cast<wchar_t>(cp));
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One decoder for both forms. Lenient: a bad sequence becomes U+FFFD up to
// the first byte that cannot continue it, and that byte starts the next
// sequence. Strict: the first bad sequence fails the whole text.
bool DecodeUtf8(std::string_view utf8, std::wstring* out, bool strict) {
  out->clear();
  // One unit per byte is an upper bound, since even a four-byte sequence yields at most two units.
  out->reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      out->push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    size_t need = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // C0 and C1 are left out because they could only start overlong forms; leads above F4 would
    // pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      if (strict) return false;
      out->push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= need && i + j < n; ++j) {
      const unsigned char c = p[i + j];
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The loop ended early, so the sequence is broken. For E7 B2 41, j stops at 2: one U+FFFD
    // stands for both bytes, and decoding resumes at 41, which is kept as the letter A.
    if (j <= need) {
      if (strict) return false;
      out->push_back(static_cast<wchar_t>(kReplacement));
      i += j;
      continue;
    }
    // The shape is right but the value is not: ED A0 80 decodes to 0xD800, a surrogate. The
    // complete sequence is consumed and yields a single U+FFFD.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      if (strict) return false;
      cp = kReplacement;
    }
    AppendCodePoint(*out, cp);
    i += need + 1;
  }
  return true;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  DecodeUtf8(utf8, &out, false);
  return out;
}

// On false, out holds the text decoded before the bad sequence, so callers must go by the result.
bool Utf8ToWideStrict(std::string_view utf8, std::wstring* out) {
  return DecodeUtf8(utf8, out, true);
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char32_t>(wide[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      cp &= 0xFFFF;
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
        const char32_t low = static_cast<char32_t>(wide[i + 1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          // The low half has been used up; without this step it would be read again as a lone
          // surrogate.
          ++i;
        }
      }
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    AppendUtf8(out, cp);
  }
  return out;
}

namespace {
bool Unprintable(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
}  // namespace

std::wstring PrintableText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // A valid pair is copied whole, because the check below would replace each half on its own.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        out.append(text.substr(i, 2));
        ++i;
        continue;
      }
    }
    out.push_back(Unprintable(c) || (c >= 0xD800 && c <= 0xDFFF) ? L'\uFFFD' : text[i]);
  }
  return out;
}

}  // namespace tovra
