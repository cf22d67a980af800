// What "zebavi audio" writes for an audio stream: a WAV file whose format
// chunk is the stream's own format record, or, for MPEG audio and AC-3 when
// the output's name asks for it, the raw elementary stream.
//
// The format record (the stream's strf, a WAVEFORMATEX, see avi_formats.h):
//   tag 1 (PCM)    the first 16 bytes (PCMWAVEFORMAT)
//   any other tag  18 bytes and cbSize (offset 16) bytes more: ADPCM's block
//                  layout and coefficients, 0xFFFE's sub-format; a format record
//                  that claims more than the strf holds is refused
//
// The files of elementary streams are a table (kElementaryFiles in
// wave_format.cpp), one row each: the format's name, the extensions of the
// output names that ask for it, and the format tags of the streams it takes.
// The choice by the output's name, the check of the stream and the command's
// help all read it; another elementary format is one more row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/avi_formats.h"
#include "support/bytes.h"

namespace zebavi::tool {

struct ElementaryFile {
    std::string_view name;                        // "MPEG audio": in the help and messages
    std::span<const std::string_view> extensions; // lower case, the help names the first
    std::span<const std::uint16_t> tags;          // the format tags of the streams it takes
};

// The elementary file an output's name asks for by its extension (in any
// case of letters): .mp3, .mp2 or .mpa for MPEG audio, .ac3 for AC-3; null
// for any other name, which gets a WAV file.
[[nodiscard]] const ElementaryFile* ElementaryFileFor(const std::string& name);

// The output names of the command's usage, "OUT.wav|OUT.mp3|OUT.ac3", and
// their formats' names joined by `separator`.
[[nodiscard]] std::string AudioOutputNames();
[[nodiscard]] std::string ElementaryFileNames(std::string_view separator);

// The fmt chunk of the WAV file for a stream whose strf is `strf`; throws
// ToolError (`where` names the stream) when the format record is cut short.
[[nodiscard]] Bytes WavFormatRecord(const Bytes& strf, const WaveFormat& wave,
                                    const std::string& where);

// Throws ToolError, naming the stream's format and what can be written,
// when the stream's format tag is not one that `file` takes.
void CheckElementaryStream(const ElementaryFile& file, const WaveFormat& wave,
                           const std::string& where);

// "PCM", "MS ADPCM", ..., or "format N" for a tag without a name.
[[nodiscard]] std::string WaveFormatLabel(std::uint16_t tag);

} // namespace zebavi::tool
