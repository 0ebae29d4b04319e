#pragma once

#include <string>
#include <string_view>

namespace tovra {

// UTF-8 <-> wide text at the edges (catalog strings, room strings, error texts).
// wchar_t is UTF-16 on Windows and UTF-32 elsewhere; both directions handle either.
// Invalid input never fails: each bad sequence becomes U+FFFD, as the platform's
// converter does without its strict flag.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// Strict form: false on any invalid, overlong, truncated or surrogate sequence.
bool Utf8ToWideStrict(std::string_view utf8, std::wstring* out);

}  // namespace tovra
