// What "zebavi audio" writes for an audio stream: a WAV file whose format
// chunk is the stream's own format record, or, for MPEG audio and AC-3 when
// the output's name asks for it, the raw elementary stream.
//
// The format record (the stream's strf, a WAVEFORMATEX, see avi_formats.h):
//   tag 1 (PCM)    the first 16 bytes (PCMWAVEFORMAT)
//   any other tag  18 bytes and cbSize (offset 16) bytes more: ADPCM's block
//                  layout and coefficients, 0xFFFE's sub-format; a record
//                  that claims more than the strf holds is refused
#pragma once

#include <string>

#include "formats/avi_formats.h"
#include "support/bytes.h"

namespace zebavi::tool {

enum class AudioFile { kWav, kMpeg, kAc3 };

// The kind of file an output name asks for: .mp3, .mp2 or .mpa for MPEG
// audio, .ac3 for AC-3 (in any case of letters), anything else WAV.
[[nodiscard]] AudioFile AudioFileFor(const std::string& name);

// The fmt chunk of the WAV file for a stream whose strf is `strf`; throws
// ToolError (`where` names the stream) when the record is cut short.
[[nodiscard]] Bytes WavFormatRecord(const Bytes& strf, const WaveFormat& wave,
                                    const std::string& where);

// Throws ToolError, naming the stream's format and what can be written,
// when the stream cannot be written as the elementary file `kind` asks for.
void CheckElementaryStream(AudioFile kind, const WaveFormat& wave, const std::string& where);

// "PCM", "MS ADPCM", ..., or "format N" for a tag without a name.
[[nodiscard]] std::string WaveFormatLabel(std::uint16_t tag);

} // namespace zebavi::tool
