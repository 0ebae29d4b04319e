/*
 * Keeps one room membership as a single settings value and hands the token back only for the room
 * it was saved with. Remember seals the token, writes it as hex and joins it to the room code;
 * Recall takes the same steps backwards. A step that fails in Recall gives an empty string.
 */
#include "app/membership_memory.h"

#include "common/text_convert.h"

namespace tovra {

namespace {

constexpr wchar_t kSection[] = L"room";
constexpr wchar_t kKey[] = L"membership";
// A sealed token of 128 bytes is a few hundred; the value is read into a buffer of this size.
constexpr size_t kValueCapacity = 4096;

std::wstring Hex(const std::vector<uint8_t>& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Accepts only what Hex writes: an even number of lower-case digits. "a5" gives 10 * 16 + 5 = 165,
// while "A5" is refused.
std::optional<std::vector<uint8_t>> FromHex(std::wstring_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
  };
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

}  // namespace

void SettingsMembershipMemory::Remember(const std::string& roomCode, const std::string& memberToken) {
  const std::optional<std::vector<uint8_t>> sealed = sealer_.Seal(memberToken);
  // Recall splits at the first colon, so a code containing one could not be read back. Forgetting
  // also removes the earlier membership.
  if (!sealed || roomCode.find(':') != std::string::npos) return Forget();
  store_.WriteString(kSection, kKey, Utf8ToWide(roomCode) + L":" + Hex(*sealed));
}

std::string SettingsMembershipMemory::Recall(const std::string& roomCode) {
  const std::wstring value = store_.ReadString(kSection, kKey, L"", kValueCapacity);
  const size_t colon = value.find(L':');
  // An empty code is refused outright, or it would match a value that starts with the colon.
  if (colon == std::wstring::npos || roomCode.empty() || WideToUtf8(value.substr(0, colon)) != roomCode) return {};
  const std::optional<std::vector<uint8_t>> sealed = FromHex(std::wstring_view(value).substr(colon + 1));
  if (!sealed) return {};
  return sealer_.Unseal(*sealed).value_or(std::string());
}

void SettingsMembershipMemory::Forget() {
  store_.WriteString(kSection, kKey, L"");
}

}  // namespace tovra
