// Builds OpenDML AVI files byte by byte, laid out as ffmpeg writes them: a
// first form with idx1, RIFF "AVIX" forms after it, a standard index per
// stream at the end of every movie list, and a super index per stream list
// that names them.
//
//   RIFF "AVI "  LIST "hdrl" { avih,
//                              LIST "strl" { strh vids, strf, indx }    stream 0: 00dc, 00pc
//                              LIST "strl" { strh auds, strf, indx }    stream 1: 01wb
//                              LIST "odml" { dmlh } }
//                LIST "movi" { chunks of form 0..., ix00, ix01 }  idx1
//   RIFF "AVIX"  LIST "movi" { chunks of form 1..., ix00, ix01 }
//   ...
//
// ix00 names the chunk id "00dc" and lists every chunk of stream 0,
// palette changes (00pc) included, as ffmpeg does; stream 0's strh then has
// the palette-change flag. Other writers place the standard indexes
// elsewhere (IndexPlacement), each listing up to a number of a stream's
// chunks in file order, whatever form they lie in. A chunk may be a hole: zero bytes that the file
// on disk keeps sparse, so that a test reaches past 4 GiB in a few blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/riff_builder.h"
#include "support/sparse_bytes.h"
#include "support/stream_reads.h"

namespace zebavi::test {

struct OdmlChunk {
    std::string id; // "00dc", "00pc", "01wb", "JUNK", ...; "" for bare bytes (a hole of zeros)
    Bytes data;
    bool key = true;        // bit 31 of the ix entry's size is set when not
    std::uint64_t hole = 0; // instead of data: this many zero bytes, a hole on disk
};

enum class IndexPlacement {
    kEachForm,  // ix00, ix01 at the end of every movie list, each of its form (ffmpeg)
    kLastForm,  // all at the end of the last movie list (mencoder)
    kFirstForm, // all in the first form, between the header list and the movie list (dvgrab)
};

struct OdmlLayout {
    std::vector<std::vector<OdmlChunk>> forms; // form 0 is RIFF "AVI ", the others "AVIX"
    // [k]: top-level chunks between form k - 1 and form k (k from 1)
    std::vector<std::vector<OdmlChunk>> between;
    IndexPlacement placement = IndexPlacement::kEachForm;
    std::size_t entriesPerIndex = 3; // for kLastForm and kFirstForm
    bool superIndexes = true;        // indx in both stream lists
    bool standardIndexes = true;     // ix00, ix01 at the end of every movie list
    bool idx1 = true;                // after the first movie list
    std::uint32_t dmlhFrames = 0;
    Bytes videoFormat; // strf of stream 0; empty: a 4 x 4 8-bit BITMAPINFOHEADER, 2 colours
    Bytes audioFormat; // strf of stream 1; empty: 8-bit mono PCM at 8000 Hz
};

struct OdmlFile {
    SparseBytes bytes;
    std::vector<std::uint64_t> forms;               // offset of each form's "RIFF"
    std::vector<std::uint64_t> movies;              // offset of each movie list's "LIST"
    std::vector<std::vector<std::uint64_t>> chunks; // [form][i]: each chunk's header
    std::vector<std::vector<std::uint64_t>> ix;     // [form][stream]: each ix## header (kEachForm)
    std::vector<std::vector<std::uint64_t>> streamIx; // [stream]: every ix## header, in order
    std::vector<std::uint64_t> indx;                  // [stream]: each indx header
    std::uint64_t idx1 = 0;                           // its header; 0 when there is none
};

OdmlFile BuildOdml(const OdmlLayout& layout);

// A small two-stream file of three forms: frames, a palette change and
// sound chunks of odd and even sizes in each.
OdmlLayout SmallOdmlLayout();

// The chunks of the layout that belong to a stream ("00", "01"), in file order.
std::vector<OdmlChunk> StreamChunks(const OdmlLayout& layout, const std::string& prefix);

// The same as ReadStream should give them, and the flags an index with
// key-frame flags gives.
std::vector<ChunkRead> ExpectedChunks(const OdmlLayout& layout, const std::string& prefix);
std::vector<std::uint32_t> ExpectedFlags(const OdmlLayout& layout, const std::string& prefix);

} // namespace zebavi::test
