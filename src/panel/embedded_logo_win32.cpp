#include <windows.h>

#include "panel/embedded_logo.h"
#include "panel/logo_resource.h"

namespace tovra {

BlobView EmbeddedLogoBlob() {
  // Resources of a loaded module stay mapped for the process lifetime; nothing to free.
  HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(kLogoResourceId), MAKEINTRESOURCEW(10) /*RT_RCDATA*/);
  if (info == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, info);
  if (loaded == nullptr) return {};
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return {};
  return {static_cast<const uint8_t*>(bytes), static_cast<size_t>(SizeofResource(nullptr, info))};
}

}  // namespace tovra
