// WAV files: PCM audio read from and written to a RIFF form of type WAVE.
//
//   offset  size  field (little-endian)
//        0     4  "RIFF"
//        4     4  form size (not trusted: streamed files leave it 0 or -1)
//        8     4  "WAVE"
//       12        chunks: id (4), size (4), data, one fill byte after odd data
//   "fmt "        WAVEFORMATEX (see avi_formats.h); tag 1, or 0xFFFE with
//                 the PCM sub-format
//   "data"        the samples; a size past the end of the file is cut to it
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/avi_formats.h"
#include "support/byte_source.h"
#include "support/bytes.h"

namespace zebavi::tool {

struct WavAudio {
    Bytes format; // the fmt chunk's bytes as stored
    WaveFormat fields;
    Bytes samples;
};

// Reads a WAV file of PCM audio; throws ToolError naming the file when it is
// not a WAV file, not PCM, or its format is inconsistent.
[[nodiscard]] WavAudio ReadWavFile(const std::string& path);
[[nodiscard]] WavAudio DecodeWav(const ByteSource& file, const std::string& name);

// Writes a WAV file in pieces (support/atomic_output.h: through a temporary
// file and a rename, or as a stream to a device, a FIFO or "-"): the header
// with the fmt bytes and the sizes of `expectedData` bytes of samples, then
// Append's samples; Finish sets the sizes again where fewer came and the
// output can be sought in (a stream keeps the header's).
class WavWriter {
  public:
    WavWriter(const std::string& path, const Bytes& format, std::uint64_t expectedData);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void Append(const std::uint8_t* data, std::size_t size);
    // False for a stream (a device, a FIFO, "-"), whose header stays as written.
    [[nodiscard]] bool Seekable() const noexcept;
    void Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace zebavi::tool
