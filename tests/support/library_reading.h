// What the library gives a host from an AVI file, read through the exported
// functions, for tests that compare two files: the chunks of each stream
// (kind and data, in index order), each stream's header and format, and the
// display chunks. Each is a lane of byte strings; a file "gives everything another
// gives" when each lane of the other is a subsequence of its own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <zebavi40.h>

namespace zebavi::test {

struct LibraryReading {
    bool opened = false;
    // "stream 0 chunks", "stream 0 header", "stream 0 format", "display"
    std::map<std::string, std::vector<std::string>> lanes;
    [[nodiscard]] std::size_t Pieces() const;
};

// Opens the file for reading and reads streams 0 to 9, within caps that
// keep a walk short.
LibraryReading ReadThroughLibrary(const std::string& path);
// The same of a file the caller opened, and leaves open.
LibraryReading ReadOpenFile(AVIFILEREC* file);

// The first piece of `before` that `after` does not give in order, named by
// its lane and place; empty when `after` gives them all.
std::string MissingPiece(const LibraryReading& before, const LibraryReading& after);

} // namespace zebavi::test
