// Planning the repair of an AVI file whose writing stopped before it was
// closed, or whose sizes no longer say where its chunks end.
//
// The plan walks the file once, as the library's reading walks it, and
// settles it into a layout on which the library's walks agree:
//
//   offset    content
//   0         "RIFF", size, "AVI "   the size reaches to the end of the last chunk
//   12        LIST "hdrl"            the first header list, holding "avih"; its
//                                    size ends where one of its chunks ends
//   ...       LIST "movi"            the first movie list after it
//   ...       "idx1"                 the index, after the movie list
//   form end  later RIFF forms       kept as they are; one left open (RIFF
//                                    "AVIX", as a writer that stopped leaves
//                                    its last form) is settled with its movie
//                                    list at its last whole chunk, and what
//                                    follows it is dropped. Without later
//                                    forms, bytes after the form are dropped
//
// The form ends on an even offset. Nothing moves: the plan keeps the file's
// first bytes, settles size fields inside them, and appends what is missing
// (a fill byte, a movie list, an index; behind later forms a fill byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_source.h"
#include "support/bytes.h"

namespace zebavi::tool {

struct SizePatch {
    std::uint64_t offset; // of the 32-bit size field
    std::uint32_t value;
};

// The repaired file: the input's first `keep` bytes, then `appended`, then,
// when `keepsLaterForms`, the input's bytes from `keep` to `laterEnd` and
// `laterAppended`; the patches set size fields in the input's bytes kept.
struct RepairPlan {
    std::uint64_t keep = 0;
    std::vector<SizePatch> patches; // by offset; each field lies inside the kept bytes
    Bytes appended;                 // a fill byte, a movie list, an idx1
    bool keepsLaterForms = false;
    std::uint64_t laterEnd = 0;       // the later forms' bytes kept end here
    Bytes laterAppended;              // a fill byte
    std::uint32_t entries = 0;        // entries of an idx1 appended
    std::vector<std::string> changes; // one line per change; empty when nothing needs repair
};

// Plans the repair of the damaged file's bytes. Throws ToolError when the
// input holds no RIFF "AVI " form with a header list and a whole main header,
// or when it is damaged in a way no plan can mend without losing what the
// library reads from it.
[[nodiscard]] RepairPlan PlanRepair(const ByteSource& input);

} // namespace zebavi::tool
