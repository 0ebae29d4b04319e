#pragma once

#include "common/blob_view.h"

namespace tovra {

// The catalog blob carried inside the program.
BlobView EmbeddedCatalogBlob();

}  // namespace tovra
