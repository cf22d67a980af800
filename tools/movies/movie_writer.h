// Writes an AVI file of uncompressed or RLE8 frames (8-bit with one colour
// table, or 24-bit), or of JPEG pictures (MJPEG), and optional PCM audio
// through the library's writing functions: stream 1 is the video ("00db"
// chunks, "00dc" for RLE8 and MJPEG), stream 2 the audio ("01wb").
//
// Each frame is written with the audio that plays during it (the samples from
// frame i's start time up to frame i+1's; the last frame takes what is left),
// as one record when interleaving, as two plain chunks otherwise. Every header
// field is known before the first byte is written: frame count, rates, the
// largest chunk of each stream and the first frame's size.
#pragma once

#include <cstdint>
#include <string>

#include <zebavi40.h>

#include "formats/wav_file.h"
#include "support/atomic_output.h"
#include "support/bytes.h"
#include "support/frame_rate.h"

namespace zebavi::tool {

// How frames are stored: as they are ("00db"), or 8-bit frames as BI_RLE8
// ("00dc"), a key frame first and every keyInterval frames, delta frames
// against the frame before otherwise (formats/rle_video.h); or JPEG
// pictures as they are given ("00dc", the handler and biCompression "MJPG",
// biBitCount 24 and biSizeImage the decoded frame's bytes, as ffmpeg writes
// them).
enum class VideoCodec { kRaw, kRle8, kMjpeg };

struct VideoTrack {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 8; // 8 or 24
    Bytes colors;               // 8-bit: 256 RGBQUAD entries
    std::uint32_t frameCount = 0;
    VideoCodec codec = VideoCodec::kRaw;
    std::uint32_t keyInterval = 30; // kRle8: at least 1
    std::uint32_t largestCoded = 0; // kMjpeg: the largest picture's bytes

    // Bytes of one uncompressed frame (rows padded to 4 bytes).
    [[nodiscard]] std::uint32_t FrameBytes() const noexcept;
    // The largest chunk a frame can take: FrameBytes, RLE8's worst case, or
    // largestCoded.
    [[nodiscard]] std::uint32_t MaxChunkBytes() const noexcept;
};

class MovieWriter {
  public:
    // Creates the file at the output's temporary path and writes its
    // headers; messages name the output's destination. audio may be null.
    MovieWriter(const AtomicOutput& output, const FrameRate& rate, const VideoTrack& video,
                const WavAudio* audio, bool interleave);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Writes the next frame (FrameBytes() bytes, rows bottom-up) and its audio.
    void WriteFrame(const std::uint8_t* pixels);
    // Writes the next frame of an MJPEG track, a JPEG picture of at most
    // largestCoded bytes, and its audio.
    void WriteCodedFrame(const Bytes& picture);
    // Key frames written so far (every frame when stored as it is).
    [[nodiscard]] std::uint32_t KeyFrames() const noexcept { return keyFrames_; }
    // Closes the file; throws ToolError when AVICLOSE could not finish it.
    void Finish();

  private:
    // Byte offset in the audio of the end of frame i's audio.
    [[nodiscard]] std::uint64_t AudioEnd(std::uint32_t frame) const;
    // Writes one video chunk and the frame's audio.
    void WriteChunk(std::uint16_t kind, const std::uint8_t* data, std::int32_t size);

    std::string path_;
    FrameRate rate_;
    VideoTrack video_;
    const WavAudio* audio_;
    AVIFILEREC* file_ = nullptr;
    std::uint32_t framesWritten_ = 0;
    std::uint64_t audioWritten_ = 0;
    Bytes previous_; // kRle8: the frame before, for delta frames
    Bytes encoded_;
    std::uint32_t keyFrames_ = 0;
};

} // namespace zebavi::tool
