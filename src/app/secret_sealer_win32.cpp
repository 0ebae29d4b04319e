/*
 * Seals and opens secrets with the Windows data protection calls, giving nullopt when the system
 * refuses. Both directions lend the input to the system as a blob and bring its output back
 * through one helper that copies, wipes and frees it.
 */
#include "app/secret_sealer_win32.h"

#include <windows.h>
#include <dpapi.h>

namespace tovra {

namespace {

// The system allocates what it hands back with LocalAlloc.
std::vector<uint8_t> TakeBlob(DATA_BLOB& blob) {
  std::vector<uint8_t> out(blob.pbData, blob.pbData + blob.cbData);
  // After an unseal this block holds the secret in the clear, so it is wiped while still owned.
  SecureZeroMemory(blob.pbData, blob.cbData);
  LocalFree(blob.pbData);
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> DpapiSealer::Seal(const std::string& secret) {
  DATA_BLOB in{static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
  DATA_BLOB out{};
  // With UI forbidden the call fails where it would otherwise prompt.
  if (!CryptProtectData(&in, L"Tovra room membership", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return std::nullopt;
  }
  return TakeBlob(out);
}

std::optional<std::string> DpapiSealer::Unseal(const std::vector<uint8_t>& sealed) {
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), const_cast<BYTE*>(sealed.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return std::nullopt;
  }
  const std::vector<uint8_t> bytes = TakeBlob(out);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace tovra
