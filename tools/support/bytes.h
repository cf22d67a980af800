// Byte vectors for the files and headers the tool builds: little-endian
// fields appended at their end, and four bytes compared with a code. Fields
// read or written in place, and four-character codes, are the library's
// (GetLE16, GetLE32, PutLE16, PutLE32, MakeFourCC); a code appended is its
// 32-bit value, AppendLE32(out, MakeFourCC("RIFF")).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/byte_order.h"

namespace zebavi::tool {

using Bytes = std::vector<std::uint8_t>;

inline void AppendLE16(Bytes& out, std::uint16_t value) {
    std::uint8_t field[2];
    PutLE16(field, value);
    out.insert(out.end(), field, field + 2);
}

inline void AppendLE32(Bytes& out, std::uint32_t value) {
    std::uint8_t field[4];
    PutLE32(field, value);
    out.insert(out.end(), field, field + 4);
}

// True when the four bytes at p are the code, as MakeFourCC("RIFF") spells it.
[[nodiscard]] inline bool IsFourCC(const std::uint8_t* p, FOURCC code) noexcept {
    return GetLE32(p) == code;
}

} // namespace zebavi::tool
