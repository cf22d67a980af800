// What the ids of a movie list's chunks look like, for the walks of the
// later forms, which stop at the first header that cannot be a
// chunk there (a hole of zeros, a writer's garbage) instead of taking every
// 8 bytes of it as a chunk of size 0. The library's reading and the tool's
// repair both walk by it.
//
//   "00dc"  a stream's chunk: the stream's two characters, then the kind's
//           two, which are the host's and may be any bytes. The stream's are
//           two decimal digits as the reading side numbers streams, or '0'
//           and any byte as the writing side names streams past 10 ("0:")
//   "ix00"  a standard index: "ix", then a stream's two characters
//   "JUNK"  fill
//   LIST "rec "  a record (its chunks follow the same rule)
#pragma once

#include "platform/base/byte_order.h"

namespace zebavi {

namespace detail {

constexpr bool IsDigit(unsigned c) noexcept {
    return c >= '0' && c <= '9';
}
constexpr bool IsPrintable(unsigned c) noexcept {
    return c >= 0x20 && c <= 0x7E;
}
constexpr unsigned Byte(FOURCC id, unsigned n) noexcept {
    return (id >> (8 * n)) & 0xFF;
}

} // namespace detail

// The two characters of a stream, first in the low byte.
[[nodiscard]] constexpr bool IsStreamPrefix(unsigned first, unsigned second) noexcept {
    using namespace detail;
    return IsDigit(first) && (IsDigit(second) || first == '0');
}

[[nodiscard]] constexpr bool IsStreamChunkId(FOURCC id) noexcept {
    using namespace detail;
    return IsStreamPrefix(Byte(id, 0), Byte(id, 1));
}

[[nodiscard]] constexpr bool IsStandardIndexId(FOURCC id) noexcept {
    using namespace detail;
    return Byte(id, 0) == 'i' && Byte(id, 1) == 'x' && IsStreamPrefix(Byte(id, 2), Byte(id, 3));
}

// A chunk other than a list that may stand in a movie list after the first form's.
[[nodiscard]] constexpr bool CanBeMovieChunk(FOURCC id) noexcept {
    return IsStreamChunkId(id) || IsStandardIndexId(id) || id == MakeFourCC("JUNK");
}

// A printable four-character code, as every chunk id that a writer chooses is.
[[nodiscard]] constexpr bool IsPrintableId(FOURCC id) noexcept {
    using namespace detail;
    return IsPrintable(Byte(id, 0)) && IsPrintable(Byte(id, 1)) && IsPrintable(Byte(id, 2)) &&
           IsPrintable(Byte(id, 3));
}

} // namespace zebavi
