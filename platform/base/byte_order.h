// Little-endian fields and four-character codes of the file formats (RIFF,
// AVI, BMP, WAV, palette files), decoded and encoded byte by byte so that
// nothing depends on the host's byte order or on structure packing.
//
// A four-character code is four bytes in file order, held as a 32-bit value
// whose low byte is the first character: the value that GetLE32 reads from
// those four bytes.
#pragma once

#include <cstdint>

namespace zebavi {

using FOURCC = std::uint32_t;

[[nodiscard]] constexpr FOURCC MakeFourCC(char a, char b, char c, char d) noexcept {
    return static_cast<FOURCC>(static_cast<std::uint8_t>(a)) |
           (static_cast<FOURCC>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<FOURCC>(static_cast<std::uint8_t>(d)) << 24);
}

// MakeFourCC("avih"): the four characters of a literal.
[[nodiscard]] constexpr FOURCC MakeFourCC(const char (&code)[5]) noexcept {
    return MakeFourCC(code[0], code[1], code[2], code[3]);
}

[[nodiscard]] constexpr std::uint16_t GetLE16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

[[nodiscard]] constexpr std::uint32_t GetLE32(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

[[nodiscard]] constexpr std::uint64_t GetLE64(const std::uint8_t* p) noexcept {
    return std::uint64_t{GetLE32(p)} | (std::uint64_t{GetLE32(p + 4)} << 32);
}

constexpr void PutLE16(std::uint8_t* p, std::uint16_t value) noexcept {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void PutLE32(std::uint8_t* p, std::uint32_t value) noexcept {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

constexpr void PutLE64(std::uint8_t* p, std::uint64_t value) noexcept {
    PutLE32(p, static_cast<std::uint32_t>(value));
    PutLE32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

} // namespace zebavi
