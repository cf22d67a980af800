/*
 * Lays a layout out in one forward pass through a Writer, which appends to the result's
 * SparseBytes and hands back the offset of what it wrote. Containers start with a zero size that
 * End patches once their children are in. The super indexes stand before the chunks they describe,
 * so their entries are reserved as zeros in the header list and filled in when each standard index
 * has its place.
 */
#include "support/odml_builder.h"

namespace zebavi::test {

namespace {

constexpr std::uint32_t kPaletteChanges = 0x00010000; // strh dwFlags

bool OfStream(const OdmlChunk& chunk, int stream) {
    return chunk.id.size() == 4 && chunk.id[0] == '0' && chunk.id[1] == '0' + stream;
}

// A nonzero hole takes precedence over data, as in Writer::Put, so the indexes report the size
// that was written.
std::uint64_t ChunkSize(const OdmlChunk& chunk) {
    return chunk.hole != 0 ? chunk.hole : chunk.data.size();
}

class Writer {
  public:
    explicit Writer(SparseBytes& out) : out_(out) {}
    std::uint64_t Begin(const char* id, const char* type) {
        const std::uint64_t at = out_.size();
        out_.Append(Bytes().FourCC(id).U32(0).FourCC(type));
        return at;
    }
    // The size leaves out the id and the size field itself: a list with no children is 12 bytes
    // long and gets 4. It is measured to the current end of the file, so a container has to be
    // closed before anything is appended after it.
    void End(std::uint64_t at) {
        out_.PatchU32(at + 4, static_cast<std::uint32_t>(out_.size() - at - 8));
    }
    std::uint64_t Put(const char* id, const Bytes& data) {
        const std::uint64_t at = out_.size();
        out_.Append(test::Chunk(id, data));
        return at;
    }
    std::uint64_t Put(const OdmlChunk& chunk) {
        if (chunk.hole == 0) return Put(chunk.id.c_str(), chunk.data);
        const std::uint64_t at = out_.size();
        out_.Append(Bytes().FourCC(chunk.id.c_str()).U32(static_cast<std::uint32_t>(chunk.hole)));
        // The fill byte is skipped too but not counted in the declared size: a hole of 5 takes 6
        // bytes.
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

OdmlFile BuildOdml(const OdmlLayout& layout) {
    OdmlFile f;
    Writer w(f.bytes);
    const std::size_t forms = layout.forms.size();
    std::string chunkIds[2] = {"00dc", "01wb"};
    bool paletteChanges = false;
    // The chunks are searched up front because strh is written before them.
    for (const auto& form : layout.forms)
        for (const OdmlChunk& c : form)
            if (c.id == "00pc") paletteChanges = true;

    // This form stays open until the first pass of the loop over the forms ends it, so its size
    // takes in hdrl, movi and idx1.
    f.forms.push_back(w.Begin("RIFF", "AVI "));
    const std::uint64_t hdrl = w.Begin("LIST", "hdrl");
    w.Put("avih", MainHeader(0x110, layout.dmlhFrames, 2));
    for (int s = 0; s < 2; ++s) {
        const std::uint64_t strl = w.Begin("LIST", "strl");
        Bytes strh = StreamHeader(s == 0 ? "vids" : "auds");
        // dwFlags starts at byte 8, after type and handler; in little-endian order only byte 10
        // becomes 1.
        if (s == 0 && paletteChanges)
            for (int i = 0; i < 4; ++i)
                strh.data[8 + i] = static_cast<std::uint8_t>(kPaletteChanges >> (8 * i));
        w.Put("strh", strh);
        const Bytes& format = s == 0 ? layout.videoFormat : layout.audioFormat;
        w.Put("strf", format.size() != 0 ? format
                      : s == 0           ? DefaultVideoFormat()
                                         : DefaultAudioFormat());
        if (layout.superIndexes) {
            Bytes indx;
            // Without standard indexes the entry count is 0, though the space for one entry per
            // form is reserved all the same.
            indx.U16(4).U8(0).U8(0).U32(layout.standardIndexes ? static_cast<std::uint32_t>(forms)
                                                               : 0);
            indx.FourCC(chunkIds[s].c_str()).U32(0).U32(0).U32(0);
            indx.Append(Bytes::Zeros(16 * forms));
            f.indx.push_back(w.Put("indx", indx));
        }
        w.End(strl);
    }
    const std::uint64_t odml = w.Begin("LIST", "odml");
    w.Put("dmlh", Bytes().U32(layout.dmlhFrames).Append(Bytes::Zeros(244)));
    w.End(odml);
    w.End(hdrl);

    for (std::size_t k = 0; k < forms; ++k) {
        if (k > 0) f.forms.push_back(w.Begin("RIFF", "AVIX"));
        const std::uint64_t movi = w.Begin("LIST", "movi");
        f.movies.push_back(movi);
        const std::uint64_t base = movi + 8; // the list type, as ffmpeg counts
        f.chunks.emplace_back();
        for (const OdmlChunk& chunk : layout.forms[k])
            f.chunks[k].push_back(w.Put(chunk));
        f.ix.emplace_back();
        for (int s = 0; s < 2 && layout.standardIndexes; ++s) {
            Bytes entries;
            std::uint32_t count = 0;
            for (std::size_t i = 0; i < layout.forms[k].size(); ++i) {
                const OdmlChunk& c = layout.forms[k][i];
                if (!OfStream(c, s)) continue;
                // Offsets here lead to the chunk's data, past its 8-byte header. The first chunk's
                // header lies at movi + 12, so its entry holds movi + 20 - (movi + 8) = 12.
                entries.U32(static_cast<std::uint32_t>(f.chunks[k][i] + 8 - base));
                entries.U32(static_cast<std::uint32_t>(ChunkSize(c)) | (c.key ? 0 : 0x80000000u));
                ++count;
            }
            Bytes ix;
            ix.U16(2)
                .U8(0)
                .U8(1)
                .U32(count)
                .FourCC(chunkIds[s].c_str())
                .U32(static_cast<std::uint32_t>(base));
            ix.U32(static_cast<std::uint32_t>(base >> 32)).U32(0).Append(entries);
            const std::string name = "ix0" + std::to_string(s);
            const std::uint64_t at = w.Put(name.c_str(), ix);
            f.ix[k].push_back(at);
            if (layout.superIndexes) {
                // The entry lies behind the 8-byte chunk header, the 24 fixed bytes of indx and
                // the entries of earlier forms: for form 1, at indx + 48.
                const std::uint64_t entry = f.indx[s] + 8 + 24 + 16 * k;
                f.bytes.PatchU64(entry, at);
                // Unlike the size in the ix chunk itself, this one includes the 8-byte chunk
                // header.
                f.bytes.PatchU32(entry + 8, static_cast<std::uint32_t>(ix.size() + 8));
                f.bytes.PatchU32(entry + 12, count);
            }
        }
        w.End(movi);
        if (k == 0 && layout.idx1) {
            Bytes idx1;
            for (std::size_t i = 0; i < layout.forms[0].size(); ++i) {
                const OdmlChunk& c = layout.forms[0][i];
                if (!OfStream(c, 0) && !OfStream(c, 1)) continue;
                // Here the offset leads to the chunk's header, not its data, so the first chunk
                // has 4 where its ix entry has 12.
                idx1.Append(IndexEntry(c.id.c_str(), c.key ? 0x10 : 0,
                                       static_cast<std::uint32_t>(f.chunks[0][i] - base),
                                       static_cast<std::uint32_t>(ChunkSize(c))));
            }
            w.Put("idx1", idx1);
        }
        w.End(f.forms[k]);
    }
    return f;
}

OdmlLayout SmallOdmlLayout() {
    const Bytes paletteChange = Bytes().U8(1).U8(1).U16(0).U8(200).U8(100).U8(50).U8(0);
    OdmlLayout layout;
    // The frames run on from 1 to 96 in steps of 16 bytes and the sounds use separate ranges from
    // 100 up, so a frame or sound mixed up with another shows in its bytes.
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
    layout.dmlhFrames = 7;
    return layout;
}

std::vector<OdmlChunk> StreamChunks(const OdmlLayout& layout, const std::string& prefix) {
    std::vector<OdmlChunk> chunks;
    for (const auto& form : layout.forms)
        for (const OdmlChunk& c : form)
            if (c.id.compare(0, 2, prefix) == 0) chunks.push_back(c);
    return chunks;
}

} // namespace zebavi::test
