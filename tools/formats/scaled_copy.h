// A scaled copy between 24-bit images, nearest neighbour, sampling as the
// toolkit's DibStretchRect does for 8-bit bitmaps (imaging/stretch.h):
// destination pixel i of a run of n takes source pixel (i x s) >> 16, where
// s = (source size x 65536) / n, across and down. The toolkit transfers
// 8-bit bitmaps only; this copy serves the 24-bit ones.
#pragma once

#include <cstdint>

#include "formats/bmp_file.h"

namespace zebavi::tool {

// Copies the whole of source, scaled, into the rectangle (x, y, width x
// height) of destination (y = 0 at the top); both 24-bit. Pixels of the
// rectangle outside destination are not written.
void ScaledCopy24(const Image& source, Image* destination, std::int32_t x, std::int32_t y,
                  std::int32_t width, std::int32_t height);

} // namespace zebavi::tool
