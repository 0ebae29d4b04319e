#pragma once

#include "common/blob_view.h"

namespace tovra {

// The panel logo PNG carried inside the program: a resource in tovra.exe,
// generated source in native builds. Empty when it is missing.
BlobView EmbeddedLogoBlob();

}  // namespace tovra
