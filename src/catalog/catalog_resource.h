#pragma once
// Shared by the resource script and the loader.
#define TOVRA_CATALOG_RESOURCE_ID 200
#ifdef __cplusplus
namespace tovra {
inline constexpr int kCatalogResourceId = TOVRA_CATALOG_RESOURCE_ID;
}
#endif
