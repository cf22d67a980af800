/*
 * Lays out a two-stream OpenDML AVI file in a SparseBytes and records where each part landed, so
 * that tests can find or alter it. BuildOdml first plans which chunks each standard index lists,
 * then writes the headers, the forms and the indexes with zeroed entries, and last fills those
 * entries in. That order matters because an index may stand before the chunks it lists. The
 * functions at the end derive the expected reads from the same layout.
 */
#include "support/odml_builder.h"

namespace zebavi::test {

namespace {

constexpr std::uint32_t kPaletteChanges = 0x00010000; // strh dwFlags

// Compares the first two characters of a four-character id, so both 00dc and 00pc belong to stream
// 0, while JUNK and bare bytes belong to none. The stream must be a single digit.
bool OfStream(const OdmlChunk& chunk, int stream) {
    return chunk.id.size() == 4 && chunk.id[0] == '0' && chunk.id[1] == '0' + stream;
}

// The size as the chunk header states it, without the 8 header bytes or the pad byte.
std::uint64_t ChunkSize(const OdmlChunk& chunk) {
    return chunk.hole != 0 ? chunk.hole : chunk.data.size();
}

// Appends RIFF structures and returns the offset where each one starts. Begin leaves the size at
// zero and End patches it from the current end of the output, so End must come after the last byte
// of the content: a list begun at 100 and ended at 150 gets size 42.
class Writer {
  public:
    explicit Writer(SparseBytes& out) : out_(out) {}
    std::uint64_t Begin(const char* id, const char* type) {
        const std::uint64_t at = out_.size();
        out_.Append(Bytes().FourCC(id).U32(0).FourCC(type));
        return at;
    }
    void End(std::uint64_t at) {
        out_.PatchU32(at + 4, static_cast<std::uint32_t>(out_.size() - at - 8));
    }
    std::uint64_t Put(const char* id, const Bytes& data) {
        const std::uint64_t at = out_.size();
        out_.Append(test::Chunk(id, data));
        return at;
    }
    std::uint64_t Put(const OdmlChunk& chunk) {
        const std::uint64_t at = out_.size();
        // Bare bytes get no header and no padding, so the returned offset is that of the first
        // byte itself.
        if (chunk.id.empty()) {
            out_.Append(chunk.data);
            out_.Skip(chunk.hole);
            return at;
        }
        if (chunk.hole == 0) return Put(chunk.id.c_str(), chunk.data);
        out_.Append(Bytes().FourCC(chunk.id.c_str()).U32(static_cast<std::uint32_t>(chunk.hole)));
        // The padding to an even length is not part of the stated size: a hole of 5 bytes states 5
        // and takes 6.
        out_.Skip(chunk.hole + (chunk.hole & 1));
        return at;
    }

  private:
    SparseBytes& out_;
};

Bytes DefaultVideoFormat() {
    Bytes b; // BITMAPINFOHEADER of a 4 x 4, 8-bit frame and 2 colours
    b.U32(40).U32(4).U32(4).U16(1).U16(8).U32(0).U32(16).U32(0).U32(0).U32(2).U32(0);
    return b.U32(0x00000000).U32(0x00FFFFFF);
}

Bytes DefaultAudioFormat() {
    Bytes b; // WAVEFORMATEX, 8-bit mono PCM at 8000 Hz
    return b.U16(1).U16(1).U32(8000).U32(8000).U16(1).U16(8).U16(0);
}

} // namespace

namespace {

// A standard index whose entries are patched in once every chunk has its place.
struct PendingIndex {
    int stream;
    std::size_t form;                                        // of its base offset
    std::uint64_t at;                                        // its header
    std::vector<std::pair<std::size_t, std::size_t>> chunks; // (form, i) of each entry
};

// Needs the offsets of the movie lists and chunks, so it runs after the last form is written. The
// base offset lies 12 bytes into the index data and the 8-byte entries start at 24, which puts
// entry 2 at ix.at + 48. An entry points at the chunk's data, not its header, and a 16-byte chunk
// that is no key frame gets the size 0x80000010.
void FillIndex(OdmlFile& f, const OdmlLayout& layout, const PendingIndex& ix) {
    const std::uint64_t base = f.movies[ix.form] + 8; // a list type, as ffmpeg counts
    f.bytes.PatchU64(ix.at + 8 + 12, base);
    for (std::size_t n = 0; n < ix.chunks.size(); ++n) {
        const auto [form, i] = ix.chunks[n];
        const OdmlChunk& c = layout.forms[form][i];
        const std::uint64_t entry = ix.at + 8 + 24 + 8 * n;
        f.bytes.PatchU32(entry, static_cast<std::uint32_t>(f.chunks[form][i] + 8 - base));
        f.bytes.PatchU32(entry + 4,
                         static_cast<std::uint32_t>(ChunkSize(c)) | (c.key ? 0 : 0x80000000u));
    }
}

} // namespace

OdmlFile BuildOdml(const OdmlLayout& layout) {
    OdmlFile f;
    Writer w(f.bytes);
    const std::size_t forms = layout.forms.size();
    std::string chunkIds[2] = {"00dc", "01wb"};
    bool paletteChanges = false;
    for (const auto& form : layout.forms)
        for (const OdmlChunk& c : form)
            if (c.id == "00pc") paletteChanges = true;
    // The standard indexes of each stream and the chunks each lists.
    std::vector<PendingIndex> pending;
    // With kEachForm there is one index per stream and form, even an empty one, ordered by stream
    // and then form; the writing loop below relies on that order. Otherwise an index is opened at
    // a stream's first chunk and whenever the last one is full. SmallOdmlLayout has 7 chunks in
    // stream 0, so 3 entries per index give indexes of 3, 3 and 1, based in forms 0, 1 and 2.
    if (layout.standardIndexes) {
        for (int s = 0; s < 2; ++s) {
            const std::size_t before = pending.size();
            for (std::size_t k = 0; k < forms; ++k) {
                if (layout.placement == IndexPlacement::kEachForm) pending.push_back({s, k, 0, {}});
                for (std::size_t i = 0; i < layout.forms[k].size(); ++i) {
                    if (!OfStream(layout.forms[k][i], s)) continue;
                    if (layout.placement != IndexPlacement::kEachForm &&
                        (pending.size() == before ||
                         pending.back().chunks.size() == layout.entriesPerIndex))
                        pending.push_back({s, k, 0, {}});
                    pending.back().chunks.emplace_back(k, i);
                }
            }
        }
    }
    std::vector<std::size_t> perStream(2, 0);
    for (const PendingIndex& ix : pending)
        ++perStream[ix.stream];

    f.forms.push_back(w.Begin("RIFF", "AVI "));
    const std::uint64_t hdrl = w.Begin("LIST", "hdrl");
    w.Put("avih", MainHeader(0x110, layout.dmlhFrames, 2));
    for (int s = 0; s < 2; ++s) {
        const std::uint64_t strl = w.Begin("LIST", "strl");
        Bytes strh = StreamHeader(s == 0 ? "vids" : "auds");
        // The flags start 8 bytes into the stream header, after the type and handler codes, and
        // are stored low byte first.
        if (s == 0 && paletteChanges)
            for (int i = 0; i < 4; ++i)
                strh.data[8 + i] = static_cast<std::uint8_t>(kPaletteChanges >> (8 * i));
        w.Put("strh", strh);
        const Bytes& format = s == 0 ? layout.videoFormat : layout.audioFormat;
        w.Put("strf", format.size() != 0 ? format
                      : s == 0           ? DefaultVideoFormat()
                                         : DefaultAudioFormat());
        if (layout.superIndexes) {
            // Room for the super index entries has to be reserved here, as the standard indexes
            // are written later. Without standard indexes the count field is 0, though kEachForm
            // still reserves one zeroed entry per form.
            const auto count = static_cast<std::uint32_t>(
                layout.placement == IndexPlacement::kEachForm ? forms : perStream[s]);
            Bytes indx;
            indx.U16(4).U8(0).U8(0).U32(layout.standardIndexes ? count : 0);
            indx.FourCC(chunkIds[s].c_str()).U32(0).U32(0).U32(0);
            indx.Append(Bytes::Zeros(16 * count));
            f.indx.push_back(w.Put("indx", indx));
        }
        w.End(strl);
    }
    const std::uint64_t odml = w.Begin("LIST", "odml");
    w.Put("dmlh", Bytes().U32(layout.dmlhFrames).Append(Bytes::Zeros(244)));
    w.End(odml);
    w.End(hdrl);

    // A standard index with room for its entries; its place in the stream's
    // super index.
    f.streamIx.assign(2, {});
    // The super index must already be written, because its entry is patched here. The number of
    // indexes the stream has so far picks the entry, so n is read before this one is added. The
    // size in the entry includes the chunk header: an index of 3 entries gives 24 + 24 + 8 = 56.
    const auto putIndex = [&](PendingIndex& ix) {
        Bytes chunk;
        chunk.U16(2).U8(0).U8(1).U32(static_cast<std::uint32_t>(ix.chunks.size()));
        chunk.FourCC(chunkIds[ix.stream].c_str()).U32(0).U32(0).U32(0);
        chunk.Append(Bytes::Zeros(8 * ix.chunks.size()));
        const std::string name = "ix0" + std::to_string(ix.stream);
        ix.at = w.Put(name.c_str(), chunk);
        const std::size_t n = f.streamIx[ix.stream].size();
        f.streamIx[ix.stream].push_back(ix.at);
        if (layout.superIndexes) {
            const std::uint64_t entry = f.indx[ix.stream] + 8 + 24 + 16 * n;
            f.bytes.PatchU64(entry, ix.at);
            f.bytes.PatchU32(entry + 8, static_cast<std::uint32_t>(chunk.size() + 8));
            f.bytes.PatchU32(entry + 12, static_cast<std::uint32_t>(ix.chunks.size()));
        }
    };
    if (layout.placement == IndexPlacement::kFirstForm)
        for (PendingIndex& ix : pending)
            putIndex(ix);

    for (std::size_t k = 0; k < forms; ++k) {
        // These chunks lie between two RIFF forms and count towards the size of neither.
        if (k > 0 && k < layout.between.size())
            for (const OdmlChunk& chunk : layout.between[k])
                (void)w.Put(chunk);
        if (k > 0) f.forms.push_back(w.Begin("RIFF", "AVIX"));
        const std::uint64_t movi = w.Begin("LIST", "movi");
        f.movies.push_back(movi);
        const std::uint64_t base = movi + 8; // the list type, as ffmpeg counts
        f.chunks.emplace_back();
        for (const OdmlChunk& chunk : layout.forms[k])
            f.chunks[k].push_back(w.Put(chunk));
        f.ix.emplace_back();
        if (layout.placement == IndexPlacement::kEachForm) {
            // Picks the index of each stream for form k by its place in pending, stream * forms +
            // k. With 3 forms, form 1 takes places 1 and 4.
            for (PendingIndex& ix : pending)
                if (&ix - pending.data() == static_cast<std::ptrdiff_t>(ix.stream * forms + k)) {
                    putIndex(ix);
                    f.ix[k].push_back(ix.at);
                }
        } else if (layout.placement == IndexPlacement::kLastForm && k + 1 == forms) {
            for (PendingIndex& ix : pending)
                putIndex(ix);
        }
        w.End(movi);
        // Covers the first form alone and leaves out chunks of neither stream, such as JUNK. Its
        // offsets lead to the chunk headers, counted from the list type, so a chunk right at the
        // start of the movie list has offset 4.
        if (k == 0 && layout.idx1) {
            Bytes idx1;
            for (std::size_t i = 0; i < layout.forms[0].size(); ++i) {
                const OdmlChunk& c = layout.forms[0][i];
                if (!OfStream(c, 0) && !OfStream(c, 1)) continue;
                idx1.Append(IndexEntry(c.id.c_str(), c.key ? 0x10 : 0,
                                       static_cast<std::uint32_t>(f.chunks[0][i] - base),
                                       static_cast<std::uint32_t>(ChunkSize(c))));
            }
            f.idx1 = w.Put("idx1", idx1);
        }
        // Closed after idx1, so that the first form's size takes it in.
        w.End(f.forms[k]);
    }
    for (const PendingIndex& ix : pending)
        FillIndex(f, layout, ix);
    return f;
}

OdmlLayout SmallOdmlLayout() {
    // One palette entry from index 1 on, set to red 200, green 100, blue 50.
    const Bytes paletteChange = Bytes().U8(1).U8(1).U16(0).U8(200).U8(100).U8(50).U8(0);
    OdmlLayout layout;
    layout.forms = {
        {{"00dc", Pattern(16, 1)},
         {"01wb", Pattern(33, 100)},
         {"00dc", Pattern(16, 17)},
         {"01wb", Pattern(20, 140)}},
        {{"00dc", Pattern(16, 33)},
         {"00pc", paletteChange, false},
         {"01wb", Pattern(11, 160)},
         {"JUNK", Pattern(6, 0)},
         {"00dc", Pattern(16, 49), false},
         {"01wb", Pattern(2, 180)}},
        {{"00dc", Pattern(16, 65)}, {"01wb", Pattern(9, 190)}, {"00dc", Pattern(16, 81)}},
    };
    // Six 00dc frames and the one 00pc chunk, which is counted as well.
    layout.dmlhFrames = 7;
    return layout;
}

// The first two characters of the id must equal the prefix, so bare bytes, whose id is empty, drop
// out.
std::vector<OdmlChunk> StreamChunks(const OdmlLayout& layout, const std::string& prefix) {
    std::vector<OdmlChunk> chunks;
    for (const auto& form : layout.forms)
        for (const OdmlChunk& c : form)
            if (c.id.compare(0, 2, prefix) == 0) chunks.push_back(c);
    return chunks;
}

std::vector<ChunkRead> ExpectedChunks(const OdmlLayout& layout, const std::string& prefix) {
    std::vector<ChunkRead> chunks;
    for (const OdmlChunk& c : StreamChunks(layout, prefix))
        chunks.push_back({c.id, c.data.data});
    return chunks;
}

// Runs over the same chunks as ExpectedChunks, so flag i belongs to chunk i. In SmallOdmlLayout,
// stream 0 gives 0 for the palette change and the frame after it, and 0x10 for the other five.
std::vector<std::uint32_t> ExpectedFlags(const OdmlLayout& layout, const std::string& prefix) {
    std::vector<std::uint32_t> flags;
    for (const OdmlChunk& c : StreamChunks(layout, prefix))
        flags.push_back(c.key ? 0x10u : 0u); // AVIIF_KEYFRAME
    return flags;
}

} // namespace zebavi::test
