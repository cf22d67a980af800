#include "formats/jpeg_tables.h"

#include <cstddef>

namespace zebavi::tool {
namespace {

// ITU-T T.81 Table K.3 to K.6: per table its class and number (the high
// nibble 0 for DC, 1 for AC), the count of codes of each length 1 to 16, and
// the values in code order.
constexpr std::uint8_t kStandardTables[] = {
    0x00, // DC, table 0 (luminance): K.3
    0,    1,    5,    1,    1,    1,    1,    1,    1,    0,    0,    0,    0,    0,    0,
    0,                                                                    //
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11, //
    0x10, // AC, table 0 (luminance): K.5
    0,    2,    1,    3,    3,    2,    4,    3,    5,    5,    4,    4,    0,    0,    1,
    0x7d, //
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, //
    0x01, // DC, table 1 (chrominance): K.4
    0,    3,    1,    1,    1,    1,    1,    1,    1,    1,    1,    0,    0,    0,    0,
    0,                                                                    //
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11, //
    0x11, // AC, table 1 (chrominance): K.6
    0,    2,    1,    2,    4,    4,    3,    4,    7,    5,    4,    4,    0,    1,    2,
    0x77, //
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};
static_assert(sizeof kStandardTables == 4 * (1 + 16) + 12 + 162 + 12 + 162);

constexpr std::uint8_t kDht = 0xC4, kSos = 0xDA, kSoi = 0xD8;

// The offset of the first scan's marker, or 0 when the segments cannot be
// followed to one or a DHT segment comes before it.
std::size_t FirstScanWithoutTables(const Bytes& frame) {
    if (frame.size() < 4 || frame[0] != 0xFF || frame[1] != kSoi) return 0;
    std::size_t at = 2;
    while (frame.size() - at >= 4) {
        if (frame[at] != 0xFF) return 0;
        const std::uint8_t marker = frame[at + 1];
        if (marker == 0xFF) { // a fill byte
            ++at;
            continue;
        }
        if (marker == kSos) return at;
        if (marker == kDht) return 0;
        const std::size_t length = std::size_t{frame[at + 2]} << 8 | frame[at + 3];
        if (length < 2 || length > frame.size() - at - 2) return 0;
        at += 2 + length;
    }
    return 0;
}

// The byte at `at`, or 0 past the end, as stb_image reads a buffer's end.
std::uint8_t ByteAt(const Bytes& bytes, std::size_t at) noexcept {
    return at < bytes.size() ? bytes[at] : 0;
}

// The tables of the DHT segment whose length field is at `at`, read as a
// decoder reads them: while the length left is positive, a class and number,
// 16 counts and as many values as they add up to.
bool SegmentHasOverlongTable(const Bytes& jpeg, std::size_t at) noexcept {
    long left = static_cast<long>(ByteAt(jpeg, at) << 8 | ByteAt(jpeg, at + 1)) - 2;
    at += 2;
    while (left > 0 && at < jpeg.size()) {
        unsigned codes = 0;
        for (std::size_t i = 1; i <= 16; ++i)
            codes += ByteAt(jpeg, at + i);
        if (codes > 256) return true;
        at += 17 + codes;
        left -= static_cast<long>(17 + codes);
    }
    return false;
}

} // namespace

bool HasOverlongHuffmanTable(const Bytes& jpeg) noexcept {
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != kSoi) return false;
    bool afterFrame = false; // past the frame header (SOF0, SOF1 or SOF2)
    std::size_t at = 2;
    while (at < jpeg.size()) {
        // A marker, after any fill bytes. Before the frame header a decoder
        // passes over other bytes to the next FF (padding some writers
        // leave); after it, it stops.
        if (jpeg[at] != 0xFF) {
            if (afterFrame) return false;
            ++at;
            continue;
        }
        while (at < jpeg.size() && jpeg[at] == 0xFF)
            ++at;
        if (at >= jpeg.size()) return false;
        const std::uint8_t marker = jpeg[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) return false;
        if (marker == kDht && SegmentHasOverlongTable(jpeg, at)) return true;
        const std::size_t length = std::size_t{ByteAt(jpeg, at)} << 8 | ByteAt(jpeg, at + 1);
        if (length < 2 || length > jpeg.size() - at) return false;
        at += length;
        afterFrame = afterFrame || marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
        if (marker != kSos) continue;
        // The scan's coded data runs to the next marker: an FF not followed
        // by a stuffed 00, a fill byte or a restart marker (RSTn, D0 to D7).
        for (; at + 1 < jpeg.size(); ++at) {
            const std::uint8_t next = jpeg[at + 1];
            if (jpeg[at] == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7))
                break;
        }
        if (at + 1 >= jpeg.size()) return false;
    }
    return false;
}

Bytes WithHuffmanTables(const Bytes& frame) {
    const std::size_t scan = FirstScanWithoutTables(frame);
    if (scan == 0) return frame;
    constexpr std::size_t kLength = 2 + sizeof kStandardTables;
    Bytes out;
    out.reserve(frame.size() + 2 + kLength);
    out.insert(out.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(scan));
    out.push_back(0xFF);
    out.push_back(kDht);
    out.push_back(static_cast<std::uint8_t>(kLength >> 8));
    out.push_back(static_cast<std::uint8_t>(kLength & 0xFF));
    out.insert(out.end(), kStandardTables, kStandardTables + sizeof kStandardTables);
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(scan), frame.end());
    return out;
}

} // namespace zebavi::tool
