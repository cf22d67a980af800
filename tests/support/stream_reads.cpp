/*
 * Walks a stream's chunks by number until AVIGETCHUNKINFO stops returning AVI_READ_OK, and gives
 * each as an id and its data, so that whole lists compare with ==.
 */
#include "support/stream_reads.h"

namespace zebavi::test {

void PrintTo(const ChunkRead& chunk, std::ostream* out) {
    *out << chunk.id << " (" << chunk.data.size() << " bytes)";
}

std::string KindText(std::uint16_t kind) {
    // 0x6264 gives "db": 0x64 is 'd', 0x62 is 'b'.
    return {static_cast<char>(kind & 0xFF), static_cast<char>(kind >> 8)};
}

std::vector<ChunkRead> ReadStream(AVIFILEREC* file, std::uint16_t stream,
                                  std::vector<std::uint32_t>* flags) {
    std::vector<ChunkRead> chunks;
    // Two decimal digits, as in a chunk id: stream 1 gives "01".
    const std::string digits{static_cast<char>('0' + stream / 10 % 10),
                             static_cast<char>('0' + stream % 10)};
    for (std::int32_t n = 0;; ++n) {
        std::int32_t length = 0;
        std::uint32_t f = 0;
        std::uint16_t kind = 0;
        if (AVIGETCHUNKINFO(file, stream, n, &length, &f, &kind) != AVI_READ_OK) break;
        ChunkRead chunk{digits + KindText(kind),
                        std::vector<std::uint8_t>(static_cast<std::size_t>(length))};
        const std::int32_t r = AVIGETCHUNK(file, stream, n, chunk.data.data(), length);
        // A failed read keeps its place in the list, so later chunks stay at their numbers and a
        // comparison shows which one failed.
        if (r != AVI_READ_OK) chunk = {"result " + std::to_string(r), {}};
        chunks.push_back(chunk);
        if (flags != nullptr) flags->push_back(f);
    }
    return chunks;
}

std::vector<ChunkList> ReadStreams(AVIFILEREC* file, int count) {
    std::vector<ChunkList> out;
    for (int s = 0; s < count; ++s)
        out.push_back(ReadStream(file, static_cast<std::uint16_t>(s)));
    return out;
}

} // namespace zebavi::test
