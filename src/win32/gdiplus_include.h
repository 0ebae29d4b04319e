#pragma once
// GDI+'s C++ headers expect min and max, which NOMINMAX (needed for the
// standard library) takes away; give them the standard ones instead.
#include <windows.h>
#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>
