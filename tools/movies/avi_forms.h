// What the C interface does not report of an AVI file, read from its own
// bytes: its RIFF forms, the frame count of its OpenDML header, its stream
// lists as stored (a stream list without a format, which the library does
// not describe; the super index of each), whether the first form holds its
// idx1, and whether a writer finished the file.
//
//   offset  size  field
//   0       4     "RIFF"
//   4       4     size of what follows
//   8       4     "AVI " for the first form, "AVIX" for each later form
//
// In the first form, LIST "hdrl" holds a LIST "strl" per stream (strh, strf,
// and for OpenDML files indx) and may hold LIST "odml" with a "dmlh" chunk:
//
//   dmlh    0   4  dwTotalFrames: the frames of the whole file (avih counts
//                  those of the first form only)
//           4 244  reserved
//   indx    0   2  wLongsPerEntry (4), 2: bIndexSubType, 3: bIndexType (0: an
//                  index of indexes), 4: nEntriesInUse, 8: dwChunkId,
//                  12: 12 reserved bytes, 24: per entry qwOffset (8, the
//                  standard index's header), dwSize (4), dwDuration (4)
//
// A form's movie list ends with its standard indexes ("ix00", ...) when a
// writer of OpenDML files closed it; the first form of any file ends with
// idx1 after its movie list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_source.h"
#include "support/bytes.h"

namespace zebavi::tool {

struct RiffForm {
    std::uint32_t type = 0; // the four characters, first in the low byte
    std::uint64_t offset = 0;
    std::uint64_t size = 0; // the bytes it takes, its header included
    bool cut = false;       // it runs past the end of the file
};

struct StreamList {
    Bytes header;                               // strh's bytes (up to 64)
    bool hasFormat = false;                     // a strf chunk
    bool hasSuperIndex = false;                 // an indx chunk that is an index of indexes
    std::vector<std::uint64_t> standardIndexes; // the offsets its entries give
};

struct AviForms {
    std::vector<RiffForm> forms; // the top-level RIFF chunks, in file order
    bool hasDmlh = false;
    std::uint32_t dmlhFrames = 0;
    std::vector<StreamList> streams; // the stream lists of the header list, in order
    bool hasIdx1 = false;            // after the first form's movie list
    std::uint64_t fileSize = 0;
    std::uint32_t mainFlags = 0; // avih's dwFlags, when there is an avih
};

// Throws ToolError naming the file when it cannot be read.
[[nodiscard]] AviForms ReadAviForms(const ByteSource& file);
[[nodiscard]] AviForms ReadAviForms(const std::string& path);

// Why a writer did not finish the file, or "" when it did. A writer that
// stops leaves, whatever the moment, a file that opens:
//   - with later forms, the last of them holds no standard index (no "ix##"
//     chunk in its movie list, none that the super indexes name there) where
//     the first holds one: a writer of standard indexes stopped inside it.
//     A finished file has one at the end of every movie list, whether its
//     idx1 is there or was turned into JUNK; a writer that writes none
//     leaves none anywhere;
//   - with one form, its main header says AVIF_HASINDEX (every writer of
//     this library sets it) and no idx1 follows the movie list;
//   - a form whose size runs past the end of the file: cut short.
[[nodiscard]] std::string UnfinishedReason(const ByteSource& file, const AviForms& forms);

// Whether the movie list of the form holds a standard index ("ix##"): its
// chunk headers walked, records passed over whole.
[[nodiscard]] bool MovieListHoldsStandardIndex(const ByteSource& file, const RiffForm& form);

} // namespace zebavi::tool
