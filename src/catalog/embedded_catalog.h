#pragma once

#include <cstddef>
#include <cstdint>

namespace tovra {

// The catalog blob carried inside the program, as one contiguous byte range:
// a resource in tovra.exe, generated source in native builds.
struct BlobView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

BlobView EmbeddedCatalogBlob();

}  // namespace tovra
