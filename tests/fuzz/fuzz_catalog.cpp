// libFuzzer: the catalog loader on arbitrary bytes must only ever throw its
// own four errors.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "catalog/hero_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    tovra::LoadHeroCatalog(data, size);
  } catch (const std::runtime_error& e) {
    const char* m = e.what();
    if (std::strcmp(m, "invalid catalog") != 0 && std::strcmp(m, "catalog bounds") != 0 &&
        std::strcmp(m, "catalog PNG bounds") != 0 && std::strcmp(m, "empty catalog") != 0) {
      std::abort();
    }
  }
  return 0;
}
