#pragma once

#include "catalog/embedded_catalog.h"

namespace tovra {

// The panel logo PNG carried inside the program: a resource in tovra.exe,
// generated source in native builds. Empty when it is missing.
BlobView EmbeddedLogoBlob();

}  // namespace tovra
