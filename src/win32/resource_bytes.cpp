/*
 * Goes from number to resource entry to loaded handle to pointer, each step needing the one
 * before; the length is read from the entry, not the handle.
 */
#include "win32/resource_bytes.h"

#include <windows.h>

namespace tovra::win32 {

BlobView ResourceBytes(int id) {
  HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_RCDATA);
  if (info == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, info);
  if (loaded == nullptr) return {};
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return {};
  return {static_cast<const uint8_t*>(bytes), static_cast<size_t>(SizeofResource(nullptr, info))};
}

}  // namespace tovra::win32
