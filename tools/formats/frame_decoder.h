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
    // True when each frame's picture comes from its own chunk alone (JPEG),
    // so that the chunks of frames not shown need not be decoded: a dropped
    // frame shows the last chunk that held a picture.
    [[nodiscard]] bool FramesStandAlone() const noexcept {
        return format_.coding == FrameCoding::kJpeg;
    }
    // Applies one palette change; entries the chunk does not hold, or past
    // 256, are left as they were.
    void ApplyPaletteChange(const Bytes& change);

    [[nodiscard]] const Image& Picture() const noexcept { return picture_; }

  private:
    void DecodeRaw(const Bytes& chunk, const std::string& where);

    VideoFormat format_;
    RowConverter convert_;
    Image picture_;
};

} // namespace zebavi::tool
