/*
 * Turns the raw bytes of stream records into structs, and the numeric codes found in them into
 * readable text. Both decoders pick fields from fixed offsets, so struct padding plays no part.
 * They treat short input differently: a stream header is filled up with zeros, while a wave format
 * under 16 bytes is refused. The functions share no state and can be called in any order.
 */
#include "formats/avi_formats.h"

#include <cstdio>
#include <cstring>

namespace zebavi::tool {
namespace {

// The PCM sub-format GUID of WAVE_FORMAT_EXTENSIBLE: 00000001-0000-0010-8000-00aa00389b71.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

} // namespace

AVIStreamHeader DecodeStreamHeader(const std::uint8_t* bytes, std::size_t size) {
    // Copying into a zeroed buffer lets every field below be read without its own length check;
    // bytes past 56 are ignored.
    std::uint8_t full[56] = {};
    std::memcpy(full, bytes, size < sizeof full ? size : sizeof full);
    AVIStreamHeader h{};
    h.fccType = GetLE32(full + 0);
    h.fccHandler = GetLE32(full + 4);
    h.dwFlags = GetLE32(full + 8);
    h.wPriority = GetLE16(full + 12);
    h.wLanguage = GetLE16(full + 14);
    h.dwInitialFrames = GetLE32(full + 16);
    h.dwScale = GetLE32(full + 20);
    h.dwRate = GetLE32(full + 24);
    h.dwStart = GetLE32(full + 28);
    h.dwLength = GetLE32(full + 32);
    h.dwSuggestedBufferSize = GetLE32(full + 36);
    h.dwQuality = GetLE32(full + 40);
    h.dwSampleSize = GetLE32(full + 44);
    // The cast keeps the sign of the 16-bit coordinates: bytes ff ff become -1, not 65535.
    h.rcFrame.left = static_cast<std::int16_t>(GetLE16(full + 48));
    h.rcFrame.top = static_cast<std::int16_t>(GetLE16(full + 50));
    h.rcFrame.right = static_cast<std::int16_t>(GetLE16(full + 52));
    h.rcFrame.bottom = static_cast<std::int16_t>(GetLE16(full + 54));
    return h;
}

bool DecodeWaveFormat(const std::uint8_t* bytes, std::size_t size, WaveFormat* format) {
    if (size < 16) return false;
    WaveFormat f;
    f.wFormatTag = GetLE16(bytes + 0);
    f.nChannels = GetLE16(bytes + 2);
    f.nSamplesPerSec = GetLE32(bytes + 4);
    f.nAvgBytesPerSec = GetLE32(bytes + 8);
    f.nBlockAlign = GetLE16(bytes + 12);
    f.wBitsPerSample = GetLE16(bytes + 14);
    if (f.wFormatTag == WAVE_FORMAT_PCM) {
        f.isPcm = true;
    } else if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && size >= 40 && GetLE16(bytes + 16) >= 22) {
        // The GUID fills bytes 24 to 39, hence the test for 40 bytes. The 22 is the extension's
        // own size: 2 + 4 + 16.
        f.isPcm = std::memcmp(bytes + 24, kPcmSubFormat, sizeof kPcmSubFormat) == 0;
    }
    *format = f;
    return true;
}

std::string FourCCText(std::uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte comes first, matching file order: 0x62643030 gives "00db".
        const auto c = static_cast<unsigned char>(code >> (8 * i));
        if (c < 0x20 || c > 0x7e) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", code);
            // One unprintable byte drops the characters gathered so far, so code 0 gives
            // "0x00000000".
            return hex;
        }
        text += static_cast<char>(c);
    }
    return text;
}

std::string KindText(std::uint16_t kind) {
    std::string text;
    for (int i = 0; i < 2; ++i) {
        const auto c = static_cast<unsigned char>(kind >> (8 * i));
        // Unlike FourCCText, a bad byte is replaced on its own, so the result is two characters
        // long whatever the input.
        text += (c < 0x20 || c > 0x7e) ? '?' : static_cast<char>(c);
    }
    return text;
}

std::string WaveFormatName(std::uint16_t tag) {
    switch (tag) {
    case 0x0001:
        return "PCM";
    case 0x0002:
        return "MS ADPCM";
    case 0x0003:
        return "IEEE float";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0055:
        return "MPEG layer 3";
    case 0x0050:
        return "MPEG";
    case 0x2000:
        return "AC-3";
    case 0xFFFE:
        return "extensible";
    default:
        return "";
    }
}

} // namespace zebavi::tool
