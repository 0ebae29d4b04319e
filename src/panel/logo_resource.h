#pragma once
// Shared by the resource script and the loader.
#define TOVRA_LOGO_RESOURCE_ID 201
#define TOVRA_ICON_RESOURCE_ID 101
#ifdef __cplusplus
namespace tovra {
inline constexpr int kLogoResourceId = TOVRA_LOGO_RESOURCE_ID;
inline constexpr int kIconResourceId = TOVRA_ICON_RESOURCE_ID;
}  // namespace tovra
#endif
