/*
 * Nearest-neighbour scaling in 16.16 fixed point: a table of source byte offsets is built once per
 * call, then each destination row picks its source row and copies three bytes per pixel through
 * the table. Clipping happens per row and per pixel, so a rectangle hanging over an edge keeps its
 * scale.
 */
#include "formats/scaled_copy.h"

#include <cstring>
#include <vector>

namespace zebavi::tool {

void ScaledCopy24(const Image& source, Image* destination, std::int32_t x, std::int32_t y,
                  std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return;
    // Rounding the step down keeps every index inside the source. From 3 columns to 5 the step is
    // 196608 / 5 = 39321, giving columns 0, 0, 1, 1, 2.
    const std::uint64_t scaleX = (std::uint64_t{static_cast<std::uint32_t>(source.width)} << 16) /
                                 static_cast<std::uint32_t>(width);
    const std::uint64_t scaleY = (std::uint64_t{static_cast<std::uint32_t>(source.height)} << 16) /
                                 static_cast<std::uint32_t>(height);
    // The source column of each destination column, worked out once.
    std::vector<std::size_t> columns(static_cast<std::size_t>(width));
    for (std::int32_t i = 0; i < width; ++i)
        columns[static_cast<std::size_t>(i)] =
            static_cast<std::size_t>((static_cast<std::uint64_t>(i) * scaleX) >> 16) * 3;
    for (std::int32_t j = 0; j < height; ++j) {
        const std::int32_t dy = y + j;
        // Skipped rows still count in j, so the visible part samples what it would without
        // clipping.
        if (dy < 0 || dy >= destination->height) continue;
        const auto sy = static_cast<std::int32_t>((static_cast<std::uint64_t>(j) * scaleY) >> 16);
        const std::uint8_t* from = source.Row(sy);
        std::uint8_t* to = destination->Row(dy);
        for (std::int32_t i = 0; i < width; ++i) {
            const std::int32_t dx = x + i;
            if (dx < 0 || dx >= destination->width) continue;
            std::memcpy(to + static_cast<std::size_t>(dx) * 3,
                        from + columns[static_cast<std::size_t>(i)], 3);
        }
    }
}

} // namespace zebavi::tool
