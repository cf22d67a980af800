// The header of a RIFF chunk, decoded from its bytes, and where the chunk
// ends: the one decoder of the RIFF services and of the tool's readers.
//
//   offset  size  field (little-endian)
//   0       4     id, four characters in file order ("RIFF", "LIST", "avih")
//   4       4     size of the data that follows (of RIFF and LIST: their type included)
//   8       4     RIFF and LIST only: the form or list type
//   8|12          data; one fill byte follows data of odd size
//
// Offsets are unsigned 64-bit values. A chunk's end is its data offset, its
// size and the fill byte: below 2^64 - 2^32 (any position of a file) the sum
// cannot overflow. Whether something lies inside a parent's end is asked by
// subtraction, so that no sum is formed at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/byte_order.h"

namespace zebavi::riff {

inline constexpr FOURCC kRiff = MakeFourCC('R', 'I', 'F', 'F');
inline constexpr FOURCC kList = MakeFourCC('L', 'I', 'S', 'T');

// The bytes of a header: id and size; RIFF and LIST add their type.
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kListHeaderBytes = 12;

// RIFF and LIST: chunks whose header holds a type and whose data holds chunks.
[[nodiscard]] constexpr bool IsListId(FOURCC id) noexcept {
    return id == kRiff || id == kList;
}

struct Header {
    FOURCC id = 0;
    std::uint32_t size = 0;
    FOURCC type = 0; // RIFF and LIST only, else 0

    [[nodiscard]] constexpr bool IsList() const noexcept { return IsListId(id); }
    // The bytes the header takes in the file: 8, or 12 with a type.
    [[nodiscard]] constexpr std::size_t Bytes() const noexcept {
        return IsList() ? kListHeaderBytes : kHeaderBytes;
    }
};

// The id and size in the first 8 bytes at `bytes`; the type, for RIFF and
// LIST, from the next 4 when `count` (the bytes there) holds them.
[[nodiscard]] constexpr Header Decode(const std::uint8_t* bytes, std::size_t count) noexcept {
    Header h;
    h.id = GetLE32(bytes);
    h.size = GetLE32(bytes + 4);
    if (h.IsList() && count >= kListHeaderBytes) h.type = GetLE32(bytes + 8);
    return h;
}

// The data and the fill byte after odd data: how far the next chunk's header
// lies from the start of the data.
[[nodiscard]] constexpr std::uint64_t PaddedSize(std::uint32_t size) noexcept {
    return std::uint64_t{size} + (size & 1);
}

// Where the chunk whose data begins at `data` ends, its fill byte passed:
// where the next chunk's header begins.
[[nodiscard]] constexpr std::uint64_t End(std::uint64_t data, std::uint32_t size) noexcept {
    return data + PaddedSize(size);
}

// True when `count` bytes at `at` lie whole before `end` (a parent's end, or
// the file's); false when `at` lies past it.
[[nodiscard]] constexpr bool Fits(std::uint64_t at, std::uint64_t count,
                                  std::uint64_t end) noexcept {
    return at <= end && count <= end - at;
}

} // namespace zebavi::riff
