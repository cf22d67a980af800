// The pictures of chosen frames of a video stream, asked for in increasing
// order (the frames of a contact sheet), each decoded from the nearest frame
// at or before it that stands alone (formats/frame_decoder.h, StandsAlone: a
// JPEG picture, uncompressed rows, run-length codes that set every pixel;
// an empty chunk, a dropped frame, never does), or from the frame after the
// last one asked for, whichever is later. So only the chunks a picture
// depends on are read: one for uncompressed and JPEG frames, those since the
// last key frame for run-length ones (found by reading back from the frame
// asked for; the index's key-frame flags are not needed, nor trusted). The
// palette changes ("xxpc") before a frame are all applied, in order, as
// they change the colours and not the pixels.
//
// The pictures are those decoding every frame from the first gives. Frames
// no picture depends on are not decoded, so that damage in one of them
// (run-length codes that run past their chunk, a JPEG picture that does not
// decode) is not met; uncompressed frames too short for their format are
// refused from their sizes alone, as decoding them would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/frame_decoder.h"
#include "formats/video_format.h"
#include "movies/avi_reader.h"
#include "support/bytes.h"

namespace zebavi::tool {

class VideoFrames {
  public:
    // The frames of the stream (its chunks, from avi.Chunks), with `where`
    // ("FILE: stream N") in messages. The format must have passed
    // CheckFrameFitsChunks.
    VideoFrames(const AviReader& avi, unsigned stream, const std::vector<ChunkInfo>& chunks,
                const VideoFormat& format, std::string where);

    [[nodiscard]] std::uint32_t Count() const noexcept {
        return static_cast<std::uint32_t>(frameChunks_.size());
    }
    // Throws ToolError when an uncompressed frame up to `last` is too short
    // for the format, as decoding it would.
    void CheckSizes(std::uint32_t last) const;
    // The picture of frame n (from 0, below Count()), n no less than the last
    // one asked for; throws ToolError naming the frame whose chunk cannot be
    // read or decoded.
    [[nodiscard]] const Image& Picture(std::uint32_t n);

  private:
    [[nodiscard]] std::string Where(std::uint32_t frame) const;
    // Reads frame f's chunk into data_.
    void Read(std::uint32_t frame);
    [[nodiscard]] bool StandsAlone(std::uint32_t frame);
    // Applies the palette changes among the chunks before chunk `end`.
    void ApplyPaletteChanges(std::size_t end);

    const AviReader& avi_;
    unsigned stream_;
    const std::vector<ChunkInfo>& chunks_;
    std::string where_;
    FrameDecoder decoder_;
    std::vector<std::size_t> frameChunks_; // frame -> its chunk
    std::int64_t decoded_ = -1;            // the frame the decoder's picture is of
    std::int64_t inData_ = -1;             // the frame whose chunk data_ holds
    std::size_t nextChunk_ = 0;            // palette changes before it are applied
    Bytes data_;
};

} // namespace zebavi::tool
