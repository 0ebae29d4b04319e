/*
 * Reads a whole log file and turns its bytes into wide text, whichever of several encodings it was
 * written in. ReadLogFile collects the bytes in chunks and hands them to DecodeLogBytes, which
 * picks the encoding from the first bytes or by trying UTF-8.
 */
#include "logmon/log_file.h"

#include "common/text_convert.h"
#include "logmon/log_platform.h"

namespace tovra {
std::wstring DecodeUtf16LittleEndian(std::string_view bytes) {
  // An odd last byte is half a unit and is left out: 5 bytes give 2 units.
  const size_t units = bytes.size() / 2;
  auto unit = [&bytes](size_t i) -> char16_t {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  std::wstring out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const char32_t c = unit(i);
    if constexpr (sizeof(wchar_t) == 2) {
      out.push_back(static_cast<wchar_t>(c));
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Joins a surrogate pair where wchar_t is wider than 16 bits: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = 0x1F600. A surrogate without its partner is copied as it is.
      out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00)));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

std::wstring DecodeLogBytes(const std::string& bytes) {
  const size_t n = bytes.size();
  if (n >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return DecodeUtf16LittleEndian(std::string_view(bytes).substr(2));
  }
  // UTF-16 without a byte order mark: text starting with "[2" has the bytes 5B 00 32 00.
  if (n >= 5 && bytes[1] == 0 && bytes[3] == 0) return DecodeUtf16LittleEndian(bytes);
  size_t start = 0;
  if (n >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF) {
    start = 3;
  }
  const std::string_view rest(bytes.data() + start, n - start);
  std::wstring text;
  // Text that strict UTF-8 refuses goes through the ANSI code page as a whole.
  if (Utf8ToWideStrict(rest, &text) && !text.empty()) return text;
  return DecodeAnsiCodePage(rest.data(), rest.size());
}

LogFileText ReadLogFile(const std::wstring& path) {
  LogFileText result;
  LogFileReader file(path);
  if (!file.IsOpen()) return result;
  std::string bytes;
  char chunk[16384];
  for (;;) {
    const int64_t got = file.Read(chunk, sizeof chunk);
    if (got < 0) return result;
    if (got == 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
    // Checked per chunk, so an oversized file is given up early; like a read error, it leaves the
    // text empty and readable false.
    if (bytes.size() > kMaxLogFileBytes) return result;
  }
  result.text = DecodeLogBytes(bytes);
  result.readable = true;
  return result;
}

}  // namespace tovra
