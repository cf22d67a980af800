/*
 * Makes four AVI samples, each with a list of begin and end offsets that mark structural parts of
 * it. Three are assembled from a common header list and a Movie, whose chunks and idx1 entries are
 * produced together so that they agree; the OpenDML one comes from BuildOdml. Assemble works its
 * ranges out from the sizes of the parts, so a change in the order or number of its children has
 * to be followed in those sums.
 */
#include "support/sample_files.h"

#include "support/odml_builder.h"

namespace zebavi::test {

namespace {

// A reader has to get past the fill byte of the odd-sized strd and a JUNK chunk before it reaches
// the second stream list.
Bytes HeaderList() {
    Bytes bitmapInfo; // BITMAPINFOHEADER of a 4 x 4, 8-bit frame and 2 colours
    bitmapInfo.U32(40).U32(4).U32(4).U16(1).U16(8).U32(0).U32(16).U32(0).U32(0).U32(2).U32(0);
    bitmapInfo.U32(0x00FF0000).U32(0x0000FF00);
    Bytes waveFormat; // WAVEFORMATEX, 8-bit mono PCM at 8000 Hz
    waveFormat.U16(1).U16(1).U32(8000).U32(8000).U16(1).U16(8).U16(0);
    return List("hdrl",
                {Chunk("avih", MainHeader(0x10, 3, 2)),
                 List("strl", {Chunk("strh", StreamHeader("vids", "DIB ")),
                               Chunk("strf", bitmapInfo), Chunk("strd", Pattern(5, 200))}),
                 Chunk("JUNK", Pattern(6, 0x40)),
                 List("strl", {Chunk("strh", StreamHeader("auds")), Chunk("strf", waveFormat)})});
}

struct MovieChunk {
    const char* id;
    Bytes data;
};

// The movie list and its idx1 entries. Offsets in idx1 count from the list
// type "movi", so the first child lies at 4.
struct Movie {
    Bytes list;
    Bytes index;
};

Movie PlainMovie() {
    const std::vector<MovieChunk> chunks = {
        {"00db", Pattern(16, 1)}, {"01wb", Pattern(33, 100)}, {"00db", Pattern(16, 17)},
        {"00pc", Pattern(8, 50)}, {"01wb", Pattern(20, 140)}, {"00db", Pattern(16, 33)},
        {"01wb", Pattern(0, 0)},
    };
    std::vector<Bytes> children;
    Movie movie;
    std::uint32_t offset = 4;
    for (const MovieChunk& c : chunks) {
        children.push_back(Chunk(c.id, c.data));
        movie.index.Append(
            IndexEntry(c.id, 0x10, offset, static_cast<std::uint32_t>(c.data.size())));
        // The stored size counts header and fill byte, the index entry only the data: 33 sound
        // bytes at offset 28 are listed as 33 but move the offset by 42 to 70.
        offset += static_cast<std::uint32_t>(children.back().size());
    }
    movie.list = List("movi", children);
    return movie;
}

Movie InterleavedMovie() {
    std::vector<Bytes> records;
    Movie movie;
    std::uint32_t offset = 4;
    for (int r = 0; r < 3; ++r) {
        const Bytes video = Pattern(16, static_cast<std::uint8_t>(16 * r));
        const Bytes sound =
            Pattern(11 + static_cast<std::size_t>(r), static_cast<std::uint8_t>(90 + r));
        const Bytes first = Chunk("00db", video);
        const Bytes second = Chunk("01wb", sound);
        records.push_back(List("rec ", {first, second}));
        // Less the 12 bytes of LIST, size and type. In the first record that leaves 24 + 20 = 44.
        const auto recordSize = static_cast<std::uint32_t>(records.back().size() - 12);
        movie.index.Append(IndexEntry("rec ", 1, offset, recordSize));
        // Offsets of nested chunks count from the same point as the record's own: with the first
        // record at 4, its video lies at 16, its sound at 40 and the next record at 60.
        movie.index.Append(IndexEntry("00db", 0, offset + 12, 16));
        movie.index.Append(IndexEntry("01wb", 0,
                                      offset + 12 + static_cast<std::uint32_t>(first.size()),
                                      static_cast<std::uint32_t>(sound.size())));
        offset += static_cast<std::uint32_t>(records.back().size());
    }
    movie.list = List("movi", records);
    return movie;
}

Bytes Display(std::uint32_t type, const Bytes& data) {
    Bytes body;
    body.U32(type).Append(data);
    return Chunk("DISP", body);
}

SampleFile Assemble(const std::string& name, const Movie& movie, bool withIndex) {
    const Bytes hdrl = HeaderList();
    const Bytes first = Display(8, Pattern(9, 7));
    const Bytes last = Display(1, Pattern(12, 60));
    std::vector<Bytes> children = {hdrl, first, Chunk("JUNK", Bytes::Zeros(14)), movie.list};
    if (withIndex) children.push_back(Chunk("idx1", movie.index));
    children.push_back(last);
    SampleFile sample{name, Riff("AVI ", children), {}};
    // The form header and the header list; the movie list's header; idx1.
    const std::size_t hdrlEnd = 12 + hdrl.size();
    // Ranges are half open: the end is the first byte after the part.
    sample.structure.push_back({0, hdrlEnd});
    // The 8 + 14 is the JUNK chunk placed between the display chunk and the movie list.
    const std::size_t moviAt = hdrlEnd + first.size() + 8 + 14;
    sample.structure.push_back({moviAt, moviAt + 12});
    if (withIndex) {
        const std::size_t indexAt = moviAt + movie.list.size();
        sample.structure.push_back({indexAt, indexAt + 8 + movie.index.size()});
    }
    return sample;
}

} // namespace

SampleFile PlainSample() {
    return Assemble("plain", PlainMovie(), true);
}
SampleFile InterleavedSample() {
    return Assemble("interleaved", InterleavedMovie(), true);
}
SampleFile UnindexedSample() {
    return Assemble("unindexed", PlainMovie(), false);
}
SampleFile OdmlSample() {
    OdmlLayout layout;
    layout.forms = {{{"00dc", Pattern(16, 1)}, {"01wb", Pattern(9, 100)}},
                    {{"00dc", Pattern(16, 17)},
                     {"00pc", Bytes().U8(1).U8(1).U16(0).U8(200).U8(100).U8(50).U8(0), false},
                     {"01wb", Pattern(4, 120)}},
                    {{"00dc", Pattern(16, 33), false}, {"01wb", Pattern(7, 140)}}};
    layout.dmlhFrames = 3;
    const OdmlFile built = BuildOdml(layout);
    SampleFile sample{"odml", built.bytes.Flat(), {}};
    // The sizes are read back from the finished file, since OdmlFile records only where the index
    // chunks begin.
    for (std::uint64_t indx : built.indx)
        sample.structure.push_back({indx, indx + 8 + sample.bytes.U32At(indx + 4)});
    // Only the first form's indexes are marked one by one; the range from the second form to the
    // end of the file covers those of the later forms.
    for (std::uint64_t ix : built.ix[0])
        sample.structure.push_back({ix, ix + 8 + sample.bytes.U32At(ix + 4)});
    sample.structure.push_back({built.forms[1], sample.bytes.size()});
    return sample;
}

std::vector<SampleFile> AllSamples() {
    return {PlainSample(), InterleavedSample(), UnindexedSample(), OdmlSample()};
}

} // namespace zebavi::test
