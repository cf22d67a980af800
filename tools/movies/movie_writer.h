// Writes an AVI file of uncompressed frames (8-bit with one colour table, or
// 24-bit) and optional PCM audio through the library's writing functions:
// stream 1 is the video ("00db" chunks), stream 2 the audio ("01wb").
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

struct VideoTrack {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 8; // 8 or 24
    Bytes colors;               // 8-bit: 256 RGBQUAD entries
    std::uint32_t frameCount = 0;

    [[nodiscard]] std::uint32_t FrameBytes() const noexcept;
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
    // Closes the file; throws ToolError when AVICLOSE could not finish it.
    void Finish();

  private:
    // Byte offset in the audio of the end of frame i's audio.
    [[nodiscard]] std::uint64_t AudioEnd(std::uint32_t frame) const;

    std::string path_;
    FrameRate rate_;
    VideoTrack video_;
    const WavAudio* audio_;
    AVIFILEREC* file_ = nullptr;
    std::uint32_t framesWritten_ = 0;
    std::uint64_t audioWritten_ = 0;
};

} // namespace zebavi::tool
