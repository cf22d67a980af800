// Reads everything an AVI file offers through the exported reading
// functions and checks each piece that comes back against the file's own
// bytes: a chunk read is the data of a chunk with the right id somewhere in
// the file, a size reported is one the file holds. Used by the damaged-file
// sweeps and by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zebavi::test {

struct ReadWalk {
    bool opened = false;
    int streams = 0;       // stream lists found by AVIGETSTREAMHEADER
    long chunks = 0;       // chunks read with AVIGETCHUNK
    long sounds = 0;       // chunks read with AVIGETSOUND
    int displayChunks = 0; // display chunks read
    std::string fault;     // empty, or the first inconsistency met
};

// Opens `path` for reading (its content is `bytes`, `size` long) and reads
// every stream description, every chunk of the streams found (and of the
// stream whose ids begin with "10"), their sound chunks, and the display
// chunks, within fixed caps that keep one walk short. Closes the file.
ReadWalk WalkFile(const char* path, const std::uint8_t* bytes, std::size_t size);

} // namespace zebavi::test
