#pragma once

#include "common/blob_view.h"

namespace tovra::win32 {

// The bytes of an RCDATA resource of the executable, or an empty view.
// Resources of a loaded module stay mapped for the process lifetime, so
// there is nothing to free.
BlobView ResourceBytes(int id);

}  // namespace tovra::win32
