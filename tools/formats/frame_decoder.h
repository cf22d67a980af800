// The picture of a video stream, frame after frame: each chunk decoded onto
// it (uncompressed rows converted to 24 or 8 bits, run-length codes drawn
// over the previous frame, JPEG pictures decoded to 24 bits with their
// Huffman tables completed, jpeg_tables.h), palette changes applied to its
// colour table. An empty chunk is a dropped frame: the picture stays.
//
//   AVIPALCHANGE  offset  size
//     bFirstEntry      0     1   first colour-table entry replaced
//     bNumEntries      1     1   entries replaced (0 means 256)
//     wFlags           2     2
//     peNew[]          4   4 n   PALETTEENTRY: red, green, blue, flags
#pragma once

#include <string>

#include "formats/bmp_file.h"
#include "formats/pixel_formats.h"
#include "formats/video_format.h"
#include "support/bytes.h"

namespace zebavi::tool {

class FrameDecoder {
  public:
    // The picture starts black (all 0); call CheckFrameFitsChunks first, as
    // the picture takes the format's whole frame size.
    explicit FrameDecoder(const VideoFormat& format);

    // Decodes one frame chunk onto the picture. An empty chunk is a dropped
    // frame: the picture stays. Throws ToolError naming `where` when an
    // uncompressed frame is too short, run-length codes run past the data,
    // or a JPEG picture has another size or cannot be decoded.
    void Decode(const Bytes& chunk, const std::string& where);
    // Whether a frame chunk gives the whole picture by itself, whatever the
    // picture before it, so that decoding may start there (a key frame). By
    // its size alone: true for any chunk but an empty one (a dropped frame)
    // of JPEG pictures and uncompressed rows, and for run-length frames of
    // the uncompressed size (read as uncompressed); false for other
    // run-length frames, whose codes tell (StandsAlone).
    [[nodiscard]] bool SizeSaysAlone(std::uint64_t size) const noexcept;
    // By its bytes: as SizeSaysAlone, or run-length codes that set every
    // pixel (rle_video.h, RleSetsEveryPixel).
    [[nodiscard]] bool StandsAlone(const Bytes& chunk) const noexcept;
    // Throws ToolError, as Decode would, when a chunk of that size is too
    // short for the uncompressed frame it holds; nothing for other codings.
    void CheckSize(std::uint64_t size, const std::string& where) const;

    // Applies one palette change; entries the chunk does not hold, or past
    // 256, are left as they were.
    void ApplyPaletteChange(const Bytes& change);

    [[nodiscard]] const Image& Picture() const noexcept { return picture_; }

  private:
    void DecodeRaw(const Bytes& chunk, const std::string& where);
    // Bytes of the uncompressed frame, and the row stride a chunk of `size`
    // bytes of uncompressed rows is read with.
    [[nodiscard]] std::uint64_t UncompressedBytes() const noexcept;
    [[nodiscard]] std::uint64_t RawStride(std::uint64_t size) const noexcept;
    // Throws ToolError when a chunk of uncompressed rows of that size is too short.
    void RequireRows(std::uint64_t size, const std::string& where) const;

    VideoFormat format_;
    RowConverter convert_;
    Image picture_;
};

} // namespace zebavi::tool
