// The display chunks of an AVI file, read in one walk over the top level of
// its first form: the list that AVIGETDISPCHUNKINFO gives for n = 0, 1, 2 ...
// up to the first n it refuses. The library's function walks from the first
// display chunk on every call, which makes asking it for each n quadratic
// in their number (65,535 chunks took 26 s); this walk reads each chunk
// header once.
//
//   file offset  size  field
//             0     4  form id (not examined), 4 its size, 8 the form type
//            12        the form's chunks: id (4), size (4), data, fill byte
//                      after odd data; "RIFF" and "LIST" have a type (4) too
//   "DISP" data   0  4  type, as the 4 bytes in the file
//                 4     display data: the chunk's size less 4 bytes
//
// As the library's chunk search does: a header must lie whole inside the
// form and the file (12 bytes for RIFF and LIST), positions end at 2^31 - 1,
// and a display chunk whose size is below 4, or whose type cannot be read,
// ends the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zebavi::tool {

struct DisplayChunk {
    std::uint32_t type = 0; // the 4 type bytes as a little-endian value
    std::int32_t size = 0;  // of the display data
};

// At most `limit` display chunks (the library numbers them with 16 bits);
// throws ToolError when the file cannot be opened.
[[nodiscard]] std::vector<DisplayChunk> ReadDisplayChunks(const std::string& path,
                                                          std::size_t limit);

} // namespace zebavi::tool
