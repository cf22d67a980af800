/*
 * Decides how an audio stream is stored in an output file: which names ask for a raw elementary
 * stream, which format tags such a file accepts, and which format bytes go into a WAV file
 * instead. One table drives the choice by extension, the tag check, the usage text and the error
 * messages, so a new row reaches them all. The format record is measured against its own cbSize
 * before any extra bytes are copied.
 */
#include "formats/wave_format.h"

#include <algorithm>
#include <cctype>

#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

// The files of elementary streams, in the order the help names them: the
// format's name, the extensions, the format tags.
constexpr std::string_view kMpegExtensions[] = {"mp3", "mp2", "mpa"};
constexpr std::uint16_t kMpegTags[] = {0x0050, 0x0055}; // MPEG, MPEG layer 3
constexpr std::string_view kAc3Extensions[] = {"ac3"};
constexpr std::uint16_t kAc3Tags[] = {0x2000};
// The spans only refer to the arrays above, which therefore need static lifetime. The first
// extension of a row is the one the usage text shows.
constexpr ElementaryFile kElementaryFiles[] = {
    {"MPEG audio", kMpegExtensions, kMpegTags},
    {"AC-3", kAc3Extensions, kAc3Tags},
};

constexpr std::size_t kPcmFormatBytes = 16;
constexpr std::size_t kExFormatBytes = 18; // WAVEFORMATEX up to and with cbSize

std::string Extension(const std::string& name) {
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // A dot before the last slash belongs to a directory: "take.2/out" has no extension, while
    // "take.2/out.MP3" gives "mp3".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = name.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which plain char can yield for non-ASCII bytes.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

const ElementaryFile* ElementaryFileFor(const std::string& name) {
    const std::string ext = Extension(name);
    // Extensions in the table must be lower case to match. The pointer returned is into the static
    // table, so the caller owns nothing.
    for (const ElementaryFile& file : kElementaryFiles)
        if (std::find(file.extensions.begin(), file.extensions.end(), ext) != file.extensions.end())
            return &file;
    return nullptr;
}

std::string AudioOutputNames() {
    std::string names = "OUT.wav";
    for (const ElementaryFile& file : kElementaryFiles)
        names += "|OUT." + std::string(file.extensions.front());
    return names;
}

std::string ElementaryFileNames(std::string_view separator) {
    std::string names;
    for (const ElementaryFile& file : kElementaryFiles)
        names += (names.empty() ? "" : std::string(separator)) + std::string(file.name);
    return names;
}

std::string WaveFormatLabel(std::uint16_t tag) {
    const std::string name = WaveFormatName(tag);
    return name.empty() ? "format " + std::to_string(tag) : name;
}

Bytes WavFormatRecord(const Bytes& strf, const WaveFormat& wave, const std::string& where) {
    // PCM needs no cbSize, so anything after the first 16 bytes is dropped; this relies on strf
    // holding at least those 16.
    if (wave.wFormatTag == WAVE_FORMAT_PCM)
        return Bytes(strf.begin(), strf.begin() + kPcmFormatBytes);
    if (strf.size() < kExFormatBytes)
        Fail(where + ": its " + WaveFormatLabel(wave.wFormatTag) + " format record is " +
             std::to_string(strf.size()) + " bytes, too short for cbSize");
    const std::size_t extra = GetLE16(&strf[16]);
    // The size check above keeps this subtraction from wrapping below zero.
    if (extra > strf.size() - kExFormatBytes)
        Fail(where + ": its format record claims " + std::to_string(extra) +
             " extra bytes (cbSize) but holds " + std::to_string(strf.size() - kExFormatBytes));
    // The 22 bytes are the valid bits, the channel mask and the sub-format GUID, making a record
    // of 18 + 22 = 40 bytes.
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE && extra < 22)
        Fail(where + ": its extensible format record holds " + std::to_string(extra) +
             " extra bytes, not the 22 of its layout");
    // Bytes past cbSize are left behind: a 52-byte strf with a cbSize of 32 yields 50 bytes.
    return Bytes(strf.begin(), strf.begin() + static_cast<std::ptrdiff_t>(kExFormatBytes + extra));
}

void CheckElementaryStream(const ElementaryFile& file, const WaveFormat& wave,
                           const std::string& where) {
    if (std::find(file.tags.begin(), file.tags.end(), wave.wFormatTag) != file.tags.end()) return;
    // "MPEG audio as .mp3/.mp2/.mpa and AC-3 as .ac3"
    std::string written;
    for (std::size_t k = 0; k < std::size(kElementaryFiles); ++k) {
        const ElementaryFile& each = kElementaryFiles[k];
        // Only the last row is joined with "and"; a third row would make the text read "A, B and
        // C".
        if (k != 0) written += k + 1 == std::size(kElementaryFiles) ? " and " : ", ";
        written += std::string(each.name) + " as ";
        for (std::size_t e = 0; e < each.extensions.size(); ++e)
            written += (e != 0 ? "/." : ".") + std::string(each.extensions[e]);
    }
    Fail(where + " is " + WaveFormatLabel(wave.wFormatTag) + " audio, not " +
         std::string(file.name) + ": audio writes every stream as a .wav file, and " + written +
         " files of their own");
}

} // namespace zebavi::tool
