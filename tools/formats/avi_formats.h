// The stream header and the audio format inside an AVI file's header list,
// decoded field by field from their little-endian bytes. Bytes shorter than
// the full layout leave the missing fields 0. A video stream's format is a BITMAPINFOHEADER (see
// bitmap_info.h); an audio stream's, like a WAV file's, a WAVEFORMATEX.
//
// strh (AVIStreamHeader)          WAVEFORMATEX (audio strf)
//   0 fccType                       0 wFormatTag
//   4 fccHandler                    2 nChannels
//   8 dwFlags                       4 nSamplesPerSec
//  12 wPriority, 14 wLanguage       8 nAvgBytesPerSec
//  16 dwInitialFrames              12 nBlockAlign
//  20 dwScale                      14 wBitsPerSample
//  24 dwRate                       16 cbSize (then cbSize bytes; 0xFFFE adds
//  28 dwStart                         wValidBitsPerSample, dwChannelMask and
//  32 dwLength                        the sub-format GUID at 24)
//  36 dwSuggestedBufferSize
//  40 dwQuality
//  44 dwSampleSize
//  48 rcFrame (4 x 16 bits)
#pragma once

#include <cstdint>
#include <string>

#include <zebavi40.h>

#include "support/bytes.h"

namespace zebavi::tool {

struct WaveFormat {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    // True for tag 1, and for WAVE_FORMAT_EXTENSIBLE with the PCM sub-format.
    bool isPcm = false;
};

// Chunk kinds, the last two characters of a movie chunk's id ("00db"): the
// tool's frames, palette changes and audio.
inline constexpr std::uint16_t kKindDib = AVI_KIND('d', 'b');
inline constexpr std::uint16_t kKindCompressed = AVI_KIND('d', 'c');
inline constexpr std::uint16_t kKindPaletteChange = AVI_KIND('p', 'c');
inline constexpr std::uint16_t kKindWave = AVI_KIND('w', 'b');

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The library's AVIStreamHeader (zebavi40.h) from the strh bytes.
[[nodiscard]] AVIStreamHeader DecodeStreamHeader(const std::uint8_t* bytes, std::size_t size);
// False when the bytes are too short for the 16 bytes every wave format has.
[[nodiscard]] bool DecodeWaveFormat(const std::uint8_t* bytes, std::size_t size,
                                    WaveFormat* format);

// A four-character code as text: the four characters when all are printable,
// otherwise 0x followed by eight hex digits.
[[nodiscard]] std::string FourCCText(std::uint32_t code);
// A two-character chunk kind ("db", "wb", "pc") as text.
[[nodiscard]] std::string KindText(std::uint16_t kind);
// The name of a wave format tag ("PCM", "IEEE float", ...), or "" if unknown.
[[nodiscard]] std::string WaveFormatName(std::uint16_t tag);

} // namespace zebavi::tool
