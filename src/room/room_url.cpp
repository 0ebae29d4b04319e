/*
 * Splits an absolute URL by hand from left to right: the scheme picks the default port, the
 * authority ends at the first slash, question mark or hash, and a port given in the text replaces
 * the default. Input that breaks a rule returns nullopt at once, so a caller never gets a
 * half-filled result.
 */
#include "room/room_url.h"

#include <cwctype>

namespace tovra {

std::optional<RoomUrl> SplitRoomUrl(const std::wstring& url) {
  RoomUrl out;
  size_t at = url.find(L"://");
  if (at == std::wstring::npos) return std::nullopt;
  std::wstring scheme = url.substr(0, at);
  for (wchar_t& c : scheme) c = static_cast<wchar_t>(std::towlower(c));
  if (scheme == L"https") {
    out.secure = true;
    out.port = 443;
  } else if (scheme == L"http") {
    out.port = 80;
  } else {
    return std::nullopt;
  }
  at += 3;
  const size_t authorityEnd = url.find_first_of(L"/?#", at);
  std::wstring authority = url.substr(at, authorityEnd == std::wstring::npos ? std::wstring::npos : authorityEnd - at);
  // The last @ counts, so "a@b@host" leaves "host".
  if (const size_t userInfo = authority.rfind(L'@'); userInfo != std::wstring::npos) authority.erase(0, userInfo + 1);

  std::wstring portText;
  // Brackets are handled first because an IPv6 host has colons of its own: "[::1]:8080" gives
  // "::1" and "8080".
  if (!authority.empty() && authority[0] == L'[') {
    const size_t close = authority.find(L']');
    if (close == std::wstring::npos) return std::nullopt;
    out.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != L':') return std::nullopt;
      portText = authority.substr(close + 2);
    }
  } else {
    const size_t colon = authority.find(L':');
    out.host = authority.substr(0, colon);
    if (colon != std::wstring::npos) portText = authority.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  if (!portText.empty()) {
    uint32_t port = 0;
    for (wchar_t c : portText) {
      if (c < L'0' || c > L'9') return std::nullopt;
      port = port * 10 + static_cast<uint32_t>(c - L'0');
      // Tested after each digit, so the next multiplication starts from at most 65535 and cannot
      // wrap.
      if (port > 65535) return std::nullopt;
    }
    if (port == 0) return std::nullopt;
    out.port = static_cast<uint16_t>(port);
  }

  if (authorityEnd != std::wstring::npos && url[authorityEnd] == L'/') {
    out.path = url.substr(authorityEnd, url.find_first_of(L"?#", authorityEnd) - authorityEnd);
  }
  if (out.path.empty()) out.path = L"/";
  return out;
}

}  // namespace tovra
