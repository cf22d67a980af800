// Hooks into the display services for tests: how many palettes, device
// bitmaps, device contexts and open files live, for leak checks. Not
// installed: hosts have no use for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display/gdi_objects.h"

namespace zebavi {

// Live palettes and device bitmaps, the stock palette not counted.
[[nodiscard]] std::size_t GdiObjectCount() noexcept;

// Live device contexts.
[[nodiscard]] std::size_t DeviceContextCount() noexcept;
// Files open through OpenFile.
[[nodiscard]] std::size_t OpenFileCount() noexcept;

} // namespace zebavi
