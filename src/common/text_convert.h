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

// Text from outside (a log, a teammate) as it may be drawn or reported: each
// control character (C0, DEL, C1) and each bidirectional embedding, override,
// isolate or mark becomes U+FFFD, and so does a lone UTF-16 surrogate. A name
// can then neither break a line nor turn the text around it.
std::wstring PrintableText(std::wstring_view text);

}  // namespace tovra
