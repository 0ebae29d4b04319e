#pragma once

namespace tovra {

// ECMAScript's WhiteSpace and LineTerminator characters, spelled out: the C
// library's wide classes differ between the Windows and the Linux builds.
inline bool IsUnicodeSpace(wchar_t c) {
  switch (static_cast<char32_t>(c)) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace tovra
