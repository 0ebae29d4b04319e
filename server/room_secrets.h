#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovra::server {

// Upper-case letters and digits without 0/O, 1/I/L, so a code read aloud or
// typed from a screenshot cannot be misread.
inline constexpr std::string_view kRoomCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr size_t kRoomCodeLength = 8;
inline constexpr size_t kTokenSecretBytes = 24;  // 192 bits

// Both draw from OpenSSL's CSPRNG and throw std::runtime_error if it fails.
std::string NewRoomCode();
std::string NewTokenSecret();  // lower-case hex, 2 * kTokenSecretBytes characters
// Random, so an id seen in one room never names a member of another.
std::string NewMemberId();  // "m" and 12 lower-case hex digits

// Compares two secrets in time that depends only on their lengths.
bool SecretsEqual(std::string_view a, std::string_view b);

}  // namespace tovra::server
