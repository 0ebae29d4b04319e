/*
 * Makes room codes, member ids and token secrets from OpenSSL's random bytes, and compares
 * secrets.
 */
#include "room_secrets.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tovra::server {
namespace {

// Throws on failure, so no caller goes on with an unfilled buffer.
void RandomBytes(unsigned char* out, size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) throw std::runtime_error("random source unavailable");
}

// The buffer holds kTokenSecretBytes, so bytes must not exceed 24; the callers pass 24 and 6.
std::string RandomHex(size_t bytes) {
  unsigned char raw[kTokenSecretBytes];
  RandomBytes(raw, bytes);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    out.push_back(kHex[raw[i] >> 4]);
    out.push_back(kHex[raw[i] & 15]);
  }
  return out;
}

}  // namespace

std::string NewRoomCode() {
  std::string code;
  // With 31 characters the limit is 248. Bytes 248 to 255 are dropped, as they would give the
  // first eight characters a ninth chance each against eight for the others.
  const size_t n = kRoomCodeAlphabet.size();
  // Rejection sampling keeps every character equally likely.
  const unsigned limit = 256 - 256 % n;
  while (code.size() < kRoomCodeLength) {
    unsigned char buf[16];
    RandomBytes(buf, sizeof buf);
    for (unsigned char b : buf) {
      if (b < limit && code.size() < kRoomCodeLength) code.push_back(kRoomCodeAlphabet[b % n]);
    }
  }
  return code;
}

std::string NewTokenSecret() {
  return RandomHex(kTokenSecretBytes);
}

std::string NewMemberId() {
  return "m" + RandomHex(6);
}

bool SecretsEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tovra::server
