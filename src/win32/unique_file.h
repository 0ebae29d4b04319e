#pragma once
// A file or console handle from CreateFileW, closed on every path.
#include <windows.h>

#include "win32/unique_handle.h"

namespace tovra::win32 {

struct FileTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { CloseHandle(h); }
};
using UniqueFile = UniqueHandle<FileTraits>;

}  // namespace tovra::win32
