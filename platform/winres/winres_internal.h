// Entry points of the winres library that are not part of the Windows API.
#pragma once

#include <cstddef>

#include "winres.h"

namespace winres {

// LoadLibraryExW(..., LOAD_LIBRARY_AS_DATAFILE) for an image already in
// memory; the bytes are copied.
HMODULE loadLibraryFromMemory(const void* data, std::size_t size);

}  // namespace winres
