// Builds RIFF files byte by byte, so that a test shows the layout it means.
//
//   Bytes file = Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader(...))}),
//                              List("movi", {Chunk("00dc", frame)}),
//                              Chunk("idx1", entries)});
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"

namespace zebavi::test {

struct Bytes {
    std::vector<std::uint8_t> data;

    Bytes() = default;
    Bytes(std::initializer_list<std::uint8_t> bytes) : data(bytes) {}
    static Bytes Zeros(std::size_t count) {
        Bytes b;
        b.data.assign(count, 0);
        return b;
    }
    static Bytes Text(const std::string& text) {
        Bytes b;
        b.data.assign(text.begin(), text.end());
        return b;
    }

    Bytes& U8(std::uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& FourCC(const char* code) {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<std::uint8_t>(code[i]));
        return *this;
    }
    Bytes& Append(const Bytes& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    Bytes& Append(const void* bytes, std::size_t count) {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        data.insert(data.end(), p, p + count);
        return *this;
    }
    std::size_t size() const { return data.size(); }
    const std::uint8_t* bytes() const { return data.data(); }
    std::uint32_t U32At(std::size_t offset) const {
        (void)data.at(offset + 3); // past the end: std::out_of_range, a failed test
        return GetLE32(data.data() + offset);
    }
    std::string FourCCAt(std::size_t offset) const {
        return std::string(reinterpret_cast<const char*>(&data.at(offset)), 4);
    }
};

// id, size, data, and a zero fill byte after odd data.
Bytes Chunk(const char* id, const Bytes& data);
// As Chunk, but with a declared size that need not match the data (no fill byte).
Bytes ChunkDeclared(const char* id, std::uint32_t declaredSize, const Bytes& data);
// "LIST", size, type, children.
Bytes List(const char* type, std::initializer_list<Bytes> children);
Bytes List(const char* type, const std::vector<Bytes>& children);
// "RIFF", size, form type, children.
Bytes Riff(const char* type, std::initializer_list<Bytes> children);
Bytes Riff(const char* type, const std::vector<Bytes>& children);

// A 56-byte main header with the given flags, frame count and stream count.
Bytes MainHeader(std::uint32_t flags = 0, std::uint32_t frames = 0, std::uint32_t streams = 1);
// A 56-byte stream header of the given type ("vids", "auds").
Bytes StreamHeader(const char* type, const char* handler = "\0\0\0\0");
// One idx1 entry.
Bytes IndexEntry(const char* id, std::uint32_t flags, std::uint32_t offset, std::uint32_t length);
// Bytes 0, 1, 2, ... (mod 256) starting at `first`.
Bytes Pattern(std::size_t count, std::uint8_t first = 0);

} // namespace zebavi::test
