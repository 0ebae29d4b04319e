/*
 * Fetches the catalog blob from the program's resources by its id.
 */
#include "catalog/catalog_resource.h"
#include "catalog/embedded_catalog.h"
#include "win32/resource_bytes.h"

namespace tovra {

BlobView EmbeddedCatalogBlob() {
  return win32::ResourceBytes(kCatalogResourceId);
}

}  // namespace tovra
