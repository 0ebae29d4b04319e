// libFuzzer: the native decoder either returns a valid image within the
// size limits or the empty image.
#include <cstdint>
#include <cstdlib>

#include "detect/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tovra::PixelImage image = tovra::DecodeImageBytes(data, size);
  if (image.width != 0 || image.height != 0 || !image.pixels.empty()) {
    if (!image.IsValid() || !tovra::ImageSizeAllowed(image.width, image.height)) std::abort();
  }
  return 0;
}
