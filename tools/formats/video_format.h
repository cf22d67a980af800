// The video frame formats "frames" and "sheet" read, from a stream's strf (a
// BITMAPINFOHEADER, bitmap_info.h, and what follows it):
//
//   biCompression        biBitCount  rows                    pixels
//   BI_RGB (0)           1, 4, 8     by biHeight's sign      colour-table indices
//   BI_RGB               16          by biHeight's sign      RGB555
//   BI_RGB               24          by biHeight's sign      BGR
//   BI_RGB               32          by biHeight's sign      BGRX (X unused)
//   BI_BITFIELDS (3)     16          by biHeight's sign      masks f800 07e0 001f: RGB565,
//                                                            7c00 03e0 001f: RGB555
//   BI_BITFIELDS         32          by biHeight's sign      masks ff0000 ff00 ff: BGRX
//   "Y800" "GREY" "Y8  " 8           top-down                grey levels
//   24 'R' 'G' 'B'       24          top-down                BGR
//   24 'B' 'G' 'R'       24          top-down                RGB
//   32 'R' 'G' 'B'       32          top-down                BGRX
//   BI_RLE8 (1)          8           bottom-up               run-length codes, rle_video.h
//   BI_RLE4 (2)          4           bottom-up               run-length codes, 4-bit indices
//
// A run-length chunk of exactly the uncompressed frame's size (rows padded
// to 4 bytes) holds the frame uncompressed: writers store a frame so when
// its codes would not be smaller, and ffmpeg reads it so.
//   "MJPG" "mjpg"        any         top-down                a JPEG picture per frame,
//                                                            24-bit when decoded
//
// The bit masks of BI_BITFIELDS are the three 32-bit values at offset 40 of
// strf. BI_RGB and BI_BITFIELDS rows are padded to 4 bytes; the FourCC
// formats' rows (peers write them so) may be packed to exactly their pixels
// too. A colour table follows the header at biSize, BitmapColorCount entries.
#pragma once

#include <cstdint>
#include <string>

#include "formats/pixel_formats.h"
#include "support/bytes.h"

namespace zebavi::tool {

enum class FrameCoding { kRaw, kRle8, kRle4, kJpeg };

struct VideoFormat {
    FrameCoding coding = FrameCoding::kRaw;
    PixelLayout layout = PixelLayout::kPal8; // raw frames; RLE8 kPal8, RLE4 kPal4
    std::string name;                        // "BI_RGB 16-bit (RGB555)"
    std::int32_t width = 0;
    std::int32_t height = 0; // rows
    bool topDown = false;    // raw: the first stored row is the top one
    bool packedRows = false; // raw: rows of exactly width pixels are read too
    Bytes colors;            // 8-bit frames: 256 entries (blue, green, red, 0)

    // Stored bytes per row (of the layout), padded to 4 bytes, and packed.
    [[nodiscard]] std::uint32_t RowBytes() const noexcept;
    [[nodiscard]] std::uint32_t PackedRowBytes() const noexcept;
    // 8 or 24: the depth of the picture a frame becomes.
    [[nodiscard]] std::uint16_t WrittenBits() const noexcept;
};

// The stream's frame format; throws ToolError (`where` names the stream)
// naming what is refused and what is read.
[[nodiscard]] VideoFormat DescribeVideoFormat(const Bytes& strf, const std::string& where);

// Throws ToolError before a frame buffer is made when the stream's chunks
// could not hold a frame of the format: an uncompressed frame larger than
// the largest chunk, or a run-length frame of more pixels than 128 per byte
// of all the stream's chunks (a run pair gives at most 255 pixels) plus 64 Ki;
// and when a frame's BMP would pass the tool's image limits (bmp_file.h), or
// an MJPEG frame has no size, more pixels than the tool decodes
// (png_jpeg.h), or more than 512 per byte of the largest chunk (a JPEG
// picture codes each 8 x 8 block in one bit at least) plus 64 Ki. JPEG
// frames written as they are need no such call.
void CheckFrameFitsChunks(const VideoFormat& format, std::uint64_t largestChunk,
                          std::uint64_t allChunkBytes, const std::string& where);

} // namespace zebavi::tool
