/*
 * Declares two constant tables that pair an object code with a catalog code or a display name;
 * their definitions must match these exact counts.
 */
#pragma once

#include <array>
#include <cstddef>

namespace tovra {

struct PortraitAlias {
  const wchar_t* objectCode;
  const wchar_t* catalogCode;
};

struct HeroName {
  const wchar_t* objectCode;
  const wchar_t* displayName;
};

inline constexpr size_t kPortraitAliasCount = 409;
inline constexpr size_t kHeroNameCount = 527;

extern const std::array<PortraitAlias, kPortraitAliasCount> kPortraitAliasTable;
extern const std::array<HeroName, kHeroNameCount> kHeroNameTable;

}  // namespace tovra
