// The handle type of the platform layer's objects (memory blocks, palettes,
// device bitmaps, device contexts, files, resources): a pointer-width number,
// 0 for no object. How a handle encodes its object is handle_table.h's
// business; hosts only pass handles back.
#pragma once

#include <cstdint>

namespace zebavi::platform {

using Handle = std::uintptr_t;

} // namespace zebavi::platform
