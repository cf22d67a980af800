// What the ids of a movie list's chunks look like, for the walks of the
// later forms, which stop at the first header that cannot be a
// chunk there (a hole of zeros, a writer's garbage) instead of taking every
// 8 bytes of it as a chunk of size 0. The library's reading and the tool's
// repair both walk by it.
//
//   "00dc"  a stream's chunk: two decimal digits, two printable characters
//   "ix00"  a standard index: "ix", two decimal digits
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

[[nodiscard]] constexpr bool IsStreamChunkId(FOURCC id) noexcept {
    using namespace detail;
    return IsDigit(Byte(id, 0)) && IsDigit(Byte(id, 1)) && IsPrintable(Byte(id, 2)) &&
           IsPrintable(Byte(id, 3));
}

[[nodiscard]] constexpr bool IsStandardIndexId(FOURCC id) noexcept {
    using namespace detail;
    return Byte(id, 0) == 'i' && Byte(id, 1) == 'x' && IsDigit(Byte(id, 2)) && IsDigit(Byte(id, 3));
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
