// Hooks into the GDI objects for tests: how many palettes and device bitmaps
// live. Not installed: hosts have no use for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display/gdi_objects.h"

namespace zebavi {

// Live palettes and device bitmaps, the stock palette not counted.
[[nodiscard]] std::size_t GdiObjectCount() noexcept;

} // namespace zebavi
