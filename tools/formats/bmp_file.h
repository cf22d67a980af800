// BMP files: read into an 8-bit or 24-bit image, and written from one.
//
//   offset  size  field (all little-endian)
//        0     2  "BM"
//        2     4  file size (not trusted)
//        6     4  reserved
//       10     4  offset of the pixel rows
//       14     4  biSize: 40, or 52/56/108/124 for the later headers (their
//                 extra fields are ignored); the colour table follows it
//       18     4  biWidth
//       22     4  biHeight: rows bottom-up, or top-down when negative
//       26     2  biPlanes
//       28     2  biBitCount: 1, 4, 8 or 24 are read
//       30     4  biCompression: BI_RGB (0), BI_RLE8 (1) or BI_RLE4 (2); see rle_video.h
//       34..  45  biSizeImage, resolution
//       46     4  biClrUsed
//       50     4  biClrImportant
//
// Images of 1, 4 and 8 bits are read as 8-bit images with a 256-entry colour
// table (unused entries black), so that every pixel value has a colour.
#pragma once

#include <cstdint>
#include <string>

#include "support/bytes.h"

namespace zebavi::tool {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;    // rows, stored bottom row first
    std::uint16_t bitCount = 0; // 8 or 24
    Bytes colors;               // 8-bit: 256 RGBQUAD entries (blue, green, red, 0)
    Bytes rows;                 // height x RowLength() bytes, bottom row first

    [[nodiscard]] std::uint32_t RowLength() const noexcept { return RowLengthFor(width, bitCount); }
    [[nodiscard]] static std::uint32_t RowLengthFor(std::int32_t width,
                                                    std::uint16_t bitCount) noexcept {
        return (static_cast<std::uint32_t>(width) * bitCount + 31) / 32 * 4;
    }
    // The row of image coordinate y (0 = top).
    [[nodiscard]] std::uint8_t* Row(std::int32_t y) noexcept {
        return rows.data() + static_cast<std::size_t>(height - 1 - y) * RowLength();
    }
    [[nodiscard]] const std::uint8_t* Row(std::int32_t y) const noexcept {
        return rows.data() + static_cast<std::size_t>(height - 1 - y) * RowLength();
    }
};

// The images the tool reads and writes, as BMP files and as frames: sides of
// up to 32767 pixels (AVI frame rectangles are 16-bit) and up to 1 GiB of
// pixel rows, so that what "frames" writes "make" reads. The toolkit's
// 16-bit row arithmetic ends at 8188 pixels of 8 bits: the commands that
// hand an image to it (crop, make bringing a frame onto the first frame's
// palette) refuse wider ones.
inline constexpr std::int32_t kMaxImageSide = 32767;
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 30;
inline constexpr std::int32_t kMaxToolkitWidth = 8188;
// The largest BMP file read: the file headers, a colour table of 256
// entries and the pixel rows.
inline constexpr std::uint64_t kMaxBmpFileSize = 14 + 124 + 1024 + kMaxImageBytes;

// Reads a BMP file; throws ToolError naming the file when it is not a BMP
// file of a kind listed above (the message names an unsupported depth or
// compression).
[[nodiscard]] Image ReadBmpFile(const std::string& path);
// Decodes BMP bytes; `name` is used in messages.
[[nodiscard]] Image DecodeBmp(const Bytes& file, const std::string& name);

// DecodeBmp in two steps, for a reader that keeps its buffers from one file
// to the next (formats/picture_reader.h). The first checks the headers, the
// colour table and that the pixel rows are all there, and gives `image` the
// size, depth and colours (its rows untouched); the second decodes the rows
// into image->rows, reusing a buffer of the same size.
struct BmpLayout {
    std::uint32_t pixelOffset = 0;
    std::uint16_t bitCount = 0; // as stored: 1, 4, 8 or 24
    bool rle = false;
    bool rle4 = false;
    bool topDown = false;
    std::uint64_t storedRow = 0; // bytes of a stored row (uncompressed)
};
[[nodiscard]] BmpLayout DecodeBmpHeaders(const Bytes& file, const std::string& name, Image* image);
void DecodeBmpRows(const Bytes& file, const BmpLayout& layout, const std::string& name,
                   Image* image);
// True when the file's pixel rows, from pixelOffset on, are the decoded
// rows byte for byte: uncompressed and bottom-up, of 8 or 24 bits, rows
// without fill bytes.
[[nodiscard]] bool RowsAsStored(const BmpLayout& layout, const Image& image) noexcept;

// The BMP file for an image: a 40-byte header, the colour table (8-bit) and
// the rows bottom-up; and all of it but the rows.
[[nodiscard]] Bytes EncodeBmp(const Image& image);
[[nodiscard]] Bytes EncodeBmpHeader(const Image& image);
// Writes the image through a temporary file and a rename.
void WriteBmpFile(const std::string& path, const Image& image);

} // namespace zebavi::tool
