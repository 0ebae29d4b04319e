/*
 * Finds the logo among the program's resources by its number.
 */
#include "panel/embedded_logo.h"
#include "panel/logo_resource.h"
#include "win32/resource_bytes.h"

namespace tovra {

BlobView EmbeddedLogoBlob() {
  return win32::ResourceBytes(kLogoResourceId);
}

}  // namespace tovra
