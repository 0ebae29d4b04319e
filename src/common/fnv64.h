#pragma once

#include <cstdint>

namespace tovra {

// The one 64-bit FNV-1a variant of the program: the capture's change hash
// mixes masked pixels with it, the room fingerprint mixes bytes. Peers only
// copy fingerprints back, but both sides of a hint must agree on them, so
// there is exactly one seed and one multiplier.
inline constexpr uint64_t kFnvSeed = 0x14650FB0739D0383ull;
inline constexpr uint64_t kFnvPrime = 0x100000001B3ull;

inline constexpr uint64_t FnvMix(uint64_t hash, uint64_t value) {
  return (hash ^ value) * kFnvPrime;
}

}  // namespace tovra
