// Every chunk of a stream as the reading exports give it, for comparing a
// file's chunks with what a test put there.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <zebavi40.h>

namespace zebavi::test {

struct ChunkRead {
    std::string id; // the stream's digits and the kind; "result N" when AVIGETCHUNK fails
    std::vector<std::uint8_t> data;
    bool operator==(const ChunkRead&) const = default;
};

void PrintTo(const ChunkRead& chunk, std::ostream* out);

// The kind's two characters, low byte first.
std::string KindText(std::uint16_t kind);

// Every chunk of a stream (from 0), through AVIGETCHUNKINFO and AVIGETCHUNK;
// the flags of each go to *flags when given.
std::vector<ChunkRead> ReadStream(AVIFILEREC* file, std::uint16_t stream,
                                  std::vector<std::uint32_t>* flags = nullptr);

using ChunkList = std::vector<ChunkRead>;
// Streams 0 to count - 1.
std::vector<ChunkList> ReadStreams(AVIFILEREC* file, int count);

} // namespace zebavi::test
