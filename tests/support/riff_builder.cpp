/*
 * Assembles RIFF structures bottom up: children are finished byte strings before their container
 * is made, so each size is known when it is written and nothing needs patching. List and Riff
 * share Container; the header and index helpers return bare data for Chunk to wrap.
 */
#include "support/riff_builder.h"

namespace zebavi::test {

Bytes Chunk(const char* id, const Bytes& data) {
    Bytes b;
    b.FourCC(id).U32(static_cast<std::uint32_t>(data.size())).Append(data);
    // The fill byte keeps the next chunk on an even offset and is not counted in the size: 5 data
    // bytes declare 5 and take 14 in all.
    if (data.size() & 1) b.U8(0);
    return b;
}

Bytes ChunkDeclared(const char* id, std::uint32_t declaredSize, const Bytes& data) {
    Bytes b;
    b.FourCC(id).U32(declaredSize).Append(data);
    return b;
}

namespace {
Bytes Container(const char* id, const char* type, const std::vector<Bytes>& children) {
    // The type is part of the body, so the size counts it: an empty list declares 4.
    Bytes body;
    body.FourCC(type);
    for (const Bytes& child : children)
        body.Append(child);
    Bytes b;
    b.FourCC(id).U32(static_cast<std::uint32_t>(body.size())).Append(body);
    return b;
}
} // namespace

Bytes List(const char* type, std::initializer_list<Bytes> children) {
    return Container("LIST", type, std::vector<Bytes>(children));
}
Bytes List(const char* type, const std::vector<Bytes>& children) {
    return Container("LIST", type, children);
}
Bytes Riff(const char* type, std::initializer_list<Bytes> children) {
    return Container("RIFF", type, std::vector<Bytes>(children));
}
Bytes Riff(const char* type, const std::vector<Bytes>& children) {
    return Container("RIFF", type, children);
}

Bytes MainHeader(std::uint32_t flags, std::uint32_t frames, std::uint32_t streams) {
    Bytes b;
    // 40000 microseconds per frame matches the 25 frames a second in StreamHeader.
    b.U32(40000).U32(0).U32(0).U32(flags).U32(frames).U32(0).U32(streams).U32(0).U32(320).U32(240);
    for (int i = 0; i < 4; ++i)
        b.U32(0);
    return b;
}

Bytes StreamHeader(const char* type, const char* handler) {
    Bytes b;
    b.FourCC(type).FourCC(handler).U32(0).U16(0).U16(0).U32(0).U32(1).U32(25).U32(0).U32(0);
    b.U32(0).U32(0).U32(0).U16(0).U16(0).U16(0).U16(0);
    return b;
}

Bytes IndexEntry(const char* id, std::uint32_t flags, std::uint32_t offset, std::uint32_t length) {
    Bytes b;
    b.FourCC(id).U32(flags).U32(offset).U32(length);
    return b;
}

Bytes Pattern(std::size_t count, std::uint8_t first) {
    Bytes b;
    for (std::size_t i = 0; i < count; ++i)
        b.U8(static_cast<std::uint8_t>(first + i));
    return b;
}

} // namespace zebavi::test
