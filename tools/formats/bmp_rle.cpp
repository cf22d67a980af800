/*
 * Expands run-length codes into one byte per pixel, moving a write position that starts at the
 * bottom left. Pixels go through a single bounds check, and the caller must zero the rows
 * beforehand because skipped pixels are not written.
 */
#include "formats/bmp_rle.h"

#include <cstddef>

namespace zebavi::tool {

bool DecodeBmpRle(const std::uint8_t* data, std::size_t size, bool rle4, std::int32_t width,
                  std::int32_t height, std::uint32_t rowLength, std::uint8_t* rows) {
    std::int64_t x = 0, y = 0; // y counts rows from the bottom
    std::size_t pos = 0;
    auto put = [&](std::uint8_t value) {
        if (x < width && y < height)
            rows[static_cast<std::size_t>(y) * rowLength + static_cast<std::size_t>(x)] = value;
        // Advances even when the pixel is cut, so literal runs keep their place.
        ++x;
    };
    // pos never passes size, so this unsigned difference cannot wrap.
    while (size - pos >= 2) {
        const std::uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // RLE4 bytes 05 12 give 1 2 1 2 1.
            for (unsigned i = 0; i < count && x < width; ++i)
                put(rle4 ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) { // end of row
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            if (size - pos < 2) return false;
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else { // literal run of `value` pixels
            // Five RLE4 literals take 3 bytes, padded to 4.
            const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
            const std::size_t padded = bytes + (bytes & 1);
            if (padded > size - pos) return false;
            for (unsigned i = 0; i < value; ++i) {
                const std::uint8_t b = data[pos + (rle4 ? i / 2 : i)];
                put(rle4 ? static_cast<std::uint8_t>(i % 2 == 0 ? b >> 4 : b & 15) : b);
            }
            pos += padded;
        }
        if (y >= height) return true;
    }
    // No end-of-bitmap mark: accept what was decoded if any row is whole.
    return y > 0;
}

} // namespace zebavi::tool
