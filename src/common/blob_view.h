#pragma once

#include <cstddef>
#include <cstdint>

namespace tovra {

// Bytes carried inside the program, as one contiguous range: a resource in
// tovra.exe, generated source in native builds. They live as long as the
// process, so a view never owns them.
struct BlobView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

}  // namespace tovra
