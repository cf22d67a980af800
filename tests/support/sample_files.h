// Small valid AVI files built byte by byte, for sweeps that damage them and
// as fuzz seeds. Each holds a video stream (stream 0, "00db" frames and a
// "00pc" palette change) and a sound stream (stream 1, "01wb" chunks of odd
// and even sizes), a "strd" chunk, JUNK between the lists, and top-level
// display chunks before and after the movie list.
#pragma once

#include <string>
#include <vector>

#include "support/riff_builder.h"

namespace zebavi::test {

struct SampleFile {
    std::string name;
    Bytes bytes;
    // Where the header list and the index lie: the bytes a sweep of single
    // byte changes covers. [begin, end) ranges of the file.
    std::vector<std::pair<std::size_t, std::size_t>> structure;
};

SampleFile PlainSample();       // plain chunks in "movi", with "idx1"
SampleFile InterleavedSample(); // "rec " records in "movi", with "idx1"
SampleFile UnindexedSample();   // plain chunks, no "idx1": the index is rebuilt
// Three forms, RIFF "AVI " and two "AVIX", with super and standard indexes
// (support/odml_builder.h), a frame, a palette change and a sound chunk in
// the second form. Its structure is what the other samples do not have:
// the super indexes, the standard indexes and the headers of the later forms.
SampleFile OdmlSample();
std::vector<SampleFile> AllSamples();

} // namespace zebavi::test
