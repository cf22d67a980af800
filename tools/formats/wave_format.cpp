/*
 * Decides what form an audio stream is written in and whether it can be. The output name selects
 * the file kind; for a WAV file the stream's format record is cut to the bytes its tag and cbSize
 * account for, and for an elementary file the tag must match the kind asked for.
 */
#include "formats/wave_format.h"

#include <cctype>

#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

constexpr std::uint16_t kMpegTag = 0x0050;
constexpr std::uint16_t kMp3Tag = 0x0055;
constexpr std::uint16_t kAc3Tag = 0x2000;
constexpr std::size_t kPcmRecord = 16;
constexpr std::size_t kExRecord = 18; // WAVEFORMATEX up to and with cbSize

std::string Extension(const std::string& name) {
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // A dot before the last slash belongs to a directory: "out.d/track" has no extension and so
    // becomes a WAV file.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = name.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char can hold, hence the inner cast.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

AudioFile AudioFileFor(const std::string& name) {
    const std::string ext = Extension(name);
    if (ext == "mp3" || ext == "mp2" || ext == "mpa") return AudioFile::kMpeg;
    if (ext == "ac3") return AudioFile::kAc3;
    return AudioFile::kWav;
}

std::string WaveFormatLabel(std::uint16_t tag) {
    const std::string name = WaveFormatName(tag);
    return name.empty() ? "format " + std::to_string(tag) : name;
}

Bytes WavFormatRecord(const Bytes& strf, const WaveFormat& wave, const std::string& where) {
    // No length is tested for PCM, so strf must hold at least 16 bytes.
    if (wave.wFormatTag == WAVE_FORMAT_PCM) return Bytes(strf.begin(), strf.begin() + kPcmRecord);
    if (strf.size() < kExRecord)
        Fail(where + ": its " + WaveFormatLabel(wave.wFormatTag) + " format record is " +
             std::to_string(strf.size()) + " bytes, too short for cbSize");
    const std::size_t extra = GetLE16(&strf[16]);
    // The length check above keeps this subtraction from wrapping. A 50-byte record with cbSize 32
    // just fits (50 - 18 = 32); bytes beyond cbSize are dropped.
    if (extra > strf.size() - kExRecord)
        Fail(where + ": its format record claims " + std::to_string(extra) +
             " extra bytes (cbSize) but holds " + std::to_string(strf.size() - kExRecord));
    // The 22 bytes are the valid bits (2), the channel mask (4) and the sub-format GUID (16).
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE && extra < 22)
        Fail(where + ": its extensible format record holds " + std::to_string(extra) +
             " extra bytes, not the 22 of its layout");
    return Bytes(strf.begin(), strf.begin() + static_cast<std::ptrdiff_t>(kExRecord + extra));
}

void CheckElementaryStream(AudioFile kind, const WaveFormat& wave, const std::string& where) {
    // Either tag suits any MPEG extension, so layer III audio may go into a file named .mp2.
    const bool mpeg = wave.wFormatTag == kMpegTag || wave.wFormatTag == kMp3Tag;
    if ((kind == AudioFile::kMpeg && mpeg) ||
        (kind == AudioFile::kAc3 && wave.wFormatTag == kAc3Tag))
        return;
    // kWav also ends here whatever the tag, so call this only for the two elementary kinds.
    Fail(where + " is " + WaveFormatLabel(wave.wFormatTag) + " audio, not " +
         (kind == AudioFile::kMpeg ? "MPEG audio" : "AC-3") +
         ": audio writes every stream as a .wav file, and MPEG audio as .mp3/.mp2 and AC-3 as "
         ".ac3 files of their own");
}

} // namespace zebavi::tool
