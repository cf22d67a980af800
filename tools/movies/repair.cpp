// The repair plan: one walk of the forms, chunk by chunk, taking each chunk as
// the library's reading takes it (the layout it settles: movies/repair.h).
//
//   a header       8 bytes (12 for RIFF and LIST) inside the file, and inside
//                  the movie list or record that holds it when their sizes fit
//   a whole chunk  its data lies inside the file; a fill byte after odd data
//                  that the file lacks is appended
//   a size fits    it is at least 4 (a list's type) and its data lies inside
//                  the file; a list whose size does not fit is open (writing
//                  stopped inside it)
//
//   list   its size fits                             it is open
//   form   walked chunk by chunk past its size (the library reads a chunk
//          that straddles it whole), to its last whole chunk; where a later
//          form begins at the end its size gives, that end stays
//   hdrl   walked chunk by chunk, as the library's   walked to its last whole
//          search for the movie list walks it: it    chunk, or to the movie
//          ends at the first chunk end at or past    list
//          its size
//   strl   one chunk                                 to its last whole chunk
//   movi   where its size says; its chunks are those to its last whole chunk
//          the library's index rebuild finds: every
//          header inside it
//   rec    the same, inside a movie list             to its last whole chunk;
//                                                    left out when none is
//   AVIX   a later form: walked as the form is, its  to its last whole chunk,
//          first movie list as the first form's;     its first movie list as
//          where its chunks stop short of its size,  the first form's
//          that end stays
//
// An open list also ends at eight zero bytes (space the writing never
// filled), at a list of its own kind, and at "idx1", "RIFF", LIST "hdrl" or
// LIST "movi". Where the form's size fits, the walk may stop short of it only
// where the library reads nothing more: fewer bytes than a header, after the
// index, at an idx1 cut short (which the library cannot load), or at zeros
// that run to the end of the file. Anywhere else, and where the chunks of a
// header list whose size fits break off, the file is damaged inside, and
// repair refuses rather than drop what follows the damage. In a later form
// only "RIFF" ends an open list, and zeros only where they run to the end of
// the file: whole chunks after zeros are kept, though the library's walk of
// a later movie list ends at the zeros (as at any header that cannot be a
// chunk there), so that repair drops nothing but what is cut short. A
// finished later form is walked inside its size, as the library reads it.
#include "movies/repair.h"

#include <algorithm>

#include <zebavi40.h>

#include "platform/base/riff_header.h"
#include "support/tool_error.h"

namespace zebavi::tool {

namespace {

constexpr std::uint64_t kMaxForm = 0x7FFFFFFF; // the library's positions are signed 32-bit
constexpr std::uint64_t kNoEnd = ~std::uint64_t{0};
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kZeroBlock = 4 * 1024;

constexpr FOURCC kRiff = riff::kRiff;
constexpr FOURCC kList = riff::kList;
constexpr FOURCC kAvi = MakeFourCC("AVI ");
constexpr FOURCC kAvix = MakeFourCC("AVIX");
constexpr FOURCC kHdrl = MakeFourCC("hdrl");
constexpr FOURCC kAvih = MakeFourCC("avih");
constexpr FOURCC kStrl = MakeFourCC("strl");
constexpr FOURCC kMovi = MakeFourCC("movi");
constexpr FOURCC kRec = MakeFourCC("rec ");
constexpr FOURCC kIdx1 = MakeFourCC("idx1");

std::string Name(FOURCC code) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(code >> (8 * i));
        s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return s;
}

// A chunk's header and where it lies; every header the walk reads lies at an
// even offset, as chunks follow one another.
struct Header {
    std::uint64_t at = 0;
    FOURCC id = 0;
    std::uint32_t size = 0;
    FOURCC type = 0; // of RIFF and LIST
    [[nodiscard]] bool IsList(FOURCC t) const { return id == kList && type == t; }
    [[nodiscard]] bool IsZeros() const { return id == 0 && size == 0; }
    [[nodiscard]] std::uint64_t Data() const { return at + riff::kHeaderBytes; }
    [[nodiscard]] std::uint64_t DataEnd() const { return Data() + size; }
    // Where the next chunk begins: after the data and its fill byte.
    [[nodiscard]] std::uint64_t End() const { return riff::End(Data(), size); }
};

// An index entry: the chunk's header offset stays absolute until idx1 is made.
struct Entry {
    FOURCC id;
    std::uint32_t flags;
    std::uint64_t at;
    std::uint32_t length;
};

// Where a walk of a list's chunks ended, and whether a chunk that is not
// whole (or no header) ended it.
struct Walked {
    std::uint64_t end;
    bool broken;
};

class Planner {
  public:
    explicit Planner(const ByteSource& input) : in_(input), size_(input.Size()) {}

    RepairPlan Run() {
        Header form;
        if (!ReadHeader(0, kNoEnd, &form) || form.id != kRiff || form.type != kAvi)
            Fail("not an AVI file");
        const std::uint64_t end = WalkForm();
        if (!mainHeader_) Fail("no header list with a main header: nothing to repair from");
        if (Fits(form) && end < form.DataEnd()) CheckEarlyEnd(end, form.DataEnd());
        // The library visits later forms from the end the form's size gives:
        // where one begins there, the form keeps that end.
        const bool sizeEndsIt = Fits(form) && FormAt(form.End());
        const std::uint64_t formEnd = sizeEndsIt ? form.End() : end;
        if (end > formEnd) RefusePatchesPast(formEnd);
        plan_.keep = std::min(formEnd, size_);
        plan_.keepsLaterForms = sizeEndsIt || FormAt(end);
        if (plan_.keepsLaterForms) LaterForms(formEnd);
        if (!plan_.keepsLaterForms && plan_.keep < size_)
            plan_.changes.push_back("dropped " + std::to_string(size_ - plan_.keep) +
                                    " bytes after offset " + std::to_string(plan_.keep) +
                                    " (a chunk cut short, or no chunk at all)");
        if (end > size_ && !plan_.keepsLaterForms) {
            plan_.appended.push_back(0);
            plan_.changes.push_back("added the fill byte after the last chunk");
        }
        if (!movieAt_) {
            AppendEmptyMovie();
        } else if (!index_ && !plan_.keepsLaterForms) {
            // Later forms would move, and with them the offsets their own
            // indexes hold: the library rebuilds this form's index instead.
            AppendIndex();
        }
        if (!sizeEndsIt) SettleForm(form);
        std::sort(plan_.patches.begin(), plan_.patches.end(),
                  [](const SizePatch& a, const SizePatch& b) { return a.offset < b.offset; });
        return plan_;
    }

  private:
    // The header at `at` when it lies inside `end` and the file.
    bool ReadHeader(std::uint64_t at, std::uint64_t end, Header* h) const {
        const std::uint64_t limit = std::min(end, size_);
        if (!riff::Fits(at, riff::kHeaderBytes, limit)) return false;
        std::uint8_t b[riff::kListHeaderBytes];
        const std::size_t count = riff::Fits(at, riff::kListHeaderBytes, limit)
                                      ? riff::kListHeaderBytes
                                      : riff::kHeaderBytes;
        in_.Read(at, b, count);
        const riff::Header read = riff::Decode(b, count);
        if (count < read.Bytes()) return false;
        *h = {at, read.id, read.size, read.type};
        return true;
    }

    // The data lies inside the file (ReadHeader found the header there).
    [[nodiscard]] bool IsWhole(const Header& h) const {
        return riff::Fits(h.Data(), h.size, size_);
    }

    [[nodiscard]] bool Fits(const Header& h) const { return h.size >= 4 && IsWhole(h); }

    // The end of a whole chunk with its fill byte; 0 when it is cut short.
    [[nodiscard]] std::uint64_t WholeEnd(const Header& h) const { return IsWhole(h) ? h.End() : 0; }

    // The form's chunks from the first, until the walk meets a later form,
    // eight zero bytes, or a chunk that is not whole.
    std::uint64_t WalkForm() {
        std::uint64_t at = 12;
        Header h;
        while (ReadHeader(at, kNoEnd, &h) && !h.IsZeros() && h.id != kRiff) {
            const std::uint64_t next = FormChunk(h);
            if (next == 0) break;
            last_ = h;
            at = next;
        }
        return at;
    }

    std::uint64_t FormChunk(const Header& h) {
        if (h.IsList(kHdrl) && !headerList_) return HeaderList(h);
        if (h.IsList(kMovi) && headerList_ && !movieAt_) return MovieList(h);
        const std::uint64_t end = WholeEnd(h);
        if (end != 0 && h.id == kIdx1 && movieAt_) index_ = true;
        return end;
    }

    // A finished form whose walk stops before its size says: only where
    // nothing the library reads is lost.
    void CheckEarlyEnd(std::uint64_t at, std::uint64_t formEnd) const {
        Header h;
        if (!ReadHeader(at, formEnd, &h)) return; // no header fits before the end
        if (index_) return;                       // what follows the index: cut short
        if (h.id == kIdx1 && movieAt_) return;    // an index cut short, which cannot be loaded
        if (ZerosFrom(at)) return;                // space the writing never filled
        Fail("the form is damaged at offset " + std::to_string(at) + ", after " + Name(last_.id) +
             (last_.id == kList ? " " + Name(last_.type) : "") + " at " + std::to_string(last_.at) +
             ": no whole chunk begins there, and its size reaches past it");
    }

    std::uint64_t HeaderList(const Header& h) {
        headerList_ = true;
        const bool fits = Fits(h);
        const Walked w = Chunks(h.at + 12, fits ? h.End() : kNoEnd, kHdrl);
        if (fits && w.broken)
            Fail("the header list at " + std::to_string(h.at) + " is damaged at offset " +
                 std::to_string(w.end) + ": its chunks do not reach the end its size gives");
        Settle(h, w.end);
        return w.end;
    }

    std::uint64_t StreamList(const Header& h, std::uint64_t stop) {
        if (Fits(h)) return WholeEnd(h);
        const Walked w = Chunks(h.at + 12, stop, kStrl);
        Settle(h, w.end);
        return w.end;
    }

    std::uint64_t MovieList(const Header& h) {
        movieAt_ = h.at;
        movieFits_ = Fits(h);
        return MovieChunks(h);
    }

    // The end of a movie list; one that is open is settled at its last whole chunk.
    std::uint64_t MovieChunks(const Header& h) {
        if (Fits(h)) return WholeEnd(h);
        const Walked w = Chunks(h.at + 12, kNoEnd, kMovi);
        Settle(h, w.end);
        return w.end;
    }

    // A record in a movie list that was open.
    std::uint64_t Record(const Header& h) {
        if (Fits(h)) {
            if (!later_) (void)IndexChunks(h, true);
            return WholeEnd(h);
        }
        const std::size_t entries = entries_.size();
        const std::size_t patches = plan_.patches.size();
        AddEntry(kRec, AVIIF_LIST, h.at, 0);
        const Walked w = Chunks(h.at + 12, kNoEnd, kRec);
        if (w.end == h.at + 12) { // no whole chunk: the record is left out
            entries_.resize(entries);
            plan_.patches.resize(patches);
            return 0;
        }
        if (!later_) entries_[entries].length = static_cast<std::uint32_t>(w.end - h.at - 12);
        Settle(h, w.end);
        return w.end;
    }

    // The top-level chunks after the first form, from `at`, as the library
    // visits them: a RIFF "AVIX" form is walked chunk by chunk, as the first
    // form is; any other chunk is passed over as it is. The walk ends as the
    // first form's does, and what follows is dropped. Nothing of these forms
    // goes into idx1: the library finds their chunks.
    void LaterForms(std::uint64_t at) {
        later_ = true;
        Header h;
        while (ReadHeader(at, kNoEnd, &h) && !EndsOpenList(h)) {
            const std::uint64_t next =
                h.id == kRiff && h.type == kAvix ? LaterForm(h) : WholeEnd(h);
            if (next == 0) break;
            at = next;
        }
        plan_.laterEnd = std::min(at, size_);
        if (at > size_) {
            plan_.laterAppended.push_back(0);
            plan_.changes.push_back("added the fill byte after the last chunk");
        }
        if (plan_.laterEnd < size_)
            plan_.changes.push_back("dropped " + std::to_string(size_ - plan_.laterEnd) +
                                    " bytes after offset " + std::to_string(plan_.laterEnd) +
                                    " (a chunk cut short, or no chunk at all)");
    }

    // A form after the first: its chunks until the walk meets a form, the
    // zeros that end a list, or a chunk that is not whole; its first movie
    // list walked as the first form's is. One left open (a writer that
    // stopped leaves its last form so), or whose chunks run past its size,
    // is settled where they end. A finished one keeps its size where its
    // chunks stop short of it (the rest runs past the end of the file), and
    // where a form begins at the end it gives, as in the first form.
    std::uint64_t LaterForm(const Header& form) {
        // A finished form is walked inside its size, as the library reads
        // it: what follows its end (JUNK between forms) is not its own.
        const std::uint64_t sizeEnd = form.End();
        const std::uint64_t stop = Fits(form) ? sizeEnd : kNoEnd;
        std::uint64_t at = form.at + 12;
        bool movie = false;
        Header h;
        while (ReadHeader(at, stop, &h) && !EndsOpenList(h) && h.id != kRiff) {
            const bool isMovie = h.IsList(kMovi) && !movie;
            movie = movie || isMovie;
            const std::uint64_t next = isMovie ? MovieChunks(h) : WholeEnd(h);
            if (next == 0) break;
            at = next;
        }
        if (Fits(form) && (at < sizeEnd || FormAt(sizeEnd))) {
            if (at > sizeEnd) RefusePatchesPast(sizeEnd);
            return sizeEnd;
        }
        Settle(form, at);
        return at;
    }

    [[nodiscard]] bool FormAt(std::uint64_t at) const {
        Header h;
        return ReadHeader(at, kNoEnd, &h) && h.id == kRiff;
    }

    // Eight zero bytes: space the writing never filled. After the first
    // form, only where zeros run to the end of the file: whole chunks after
    // them are kept.
    [[nodiscard]] bool EndsOpenList(const Header& h) const {
        return h.IsZeros() && (!later_ || ZerosFrom(h.at));
    }

    // The chunks of a list of type `list` from `at`, one after another,
    // until the walk reaches `stop`, meets a chunk that ends the list, or one
    // that is not whole.
    Walked Chunks(std::uint64_t at, std::uint64_t stop, FOURCC list) {
        Header h;
        while (at < stop) {
            if (!ReadHeader(at, kNoEnd, &h) || EndsOpenList(h)) return {at, true};
            if (EndsList(list, h)) return {at, false};
            const std::uint64_t next = Chunk(list, h, stop);
            if (next == 0) return {at, true};
            at = next;
        }
        return {at, false};
    }

    // After the first form only a form ends an open list.
    [[nodiscard]] bool EndsList(FOURCC list, const Header& h) const {
        if (h.id == kRiff) return true;
        if (later_) return false;
        return h.id == kIdx1 ||
               (h.id == kList && (h.type == list || h.type == kHdrl || h.type == kMovi));
    }

    std::uint64_t Chunk(FOURCC list, const Header& h, std::uint64_t stop) {
        if (list == kHdrl && h.IsList(kStrl)) return StreamList(h, stop);
        if (list == kMovi && h.IsList(kRec)) return Record(h);
        const std::uint64_t end = WholeEnd(h);
        if (end == 0) return 0;
        if (list == kHdrl && h.id == kAvih) mainHeader_ = true;
        if (list == kMovi || list == kRec) AddEntry(h.id, 0, h.at, h.size);
        return end;
    }

    // The entries the library's index rebuild makes for a list whose size
    // fits: one for each header inside it, and inside each record in it.
    // False when the walk ends for good: a chunk ends beyond what the
    // library's positions reach.
    bool IndexChunks(const Header& list, bool record) {
        if (record) AddEntry(kRec, AVIIF_LIST, list.at, list.size < 4 ? 0 : list.size - 4);
        std::uint64_t at = list.at + 12;
        Header h;
        while (ReadHeader(at, list.DataEnd(), &h)) {
            if (!record && h.IsList(kRec)) {
                if (!IndexChunks(h, true)) return false;
            } else {
                AddEntry(h.id, 0, h.at, h.size);
            }
            at = h.End();
            if (at > kMaxForm) return false;
        }
        return true;
    }

    void AddEntry(FOURCC id, std::uint32_t flags, std::uint64_t at, std::uint32_t length) {
        if (later_) return;
        if (entries_.size() >= kMaxForm / 16) Fail("too many chunks for one index");
        entries_.push_back({id, flags, at, length});
    }

    void Settle(const Header& h, std::uint64_t end) {
        if (Fits(h) && h.End() == end) return;
        Patch(h, end - h.at - 8);
    }

    void Patch(const Header& h, std::uint64_t value) {
        const std::string what = h.id == kRiff ? "RIFF form" : "LIST " + Name(h.type);
        if (value > 0xFFFFFFFF) Fail(what + " at " + std::to_string(h.at) + " would pass 4 GiB");
        if (value == h.size) return;
        plan_.patches.push_back({h.at + 4, static_cast<std::uint32_t>(value)});
        plan_.changes.push_back(what + " at " + std::to_string(h.at) + ": size " +
                                std::to_string(h.size) + " -> " + std::to_string(value));
    }

    // The reading side needs a movie list, and one repair must be final: an
    // empty movie list and an empty index. Unless a movie list lies in bytes
    // the walk could not reach: then what lies before it is damaged.
    void AppendEmptyMovie() {
        if (plan_.keepsLaterForms) Fail("the first form has no movie list, and later forms follow");
        if (const std::uint64_t hidden = FindMovieHeader(); hidden != 0)
            Fail("the movie list at offset " + std::to_string(hidden) +
                 " lies past damaged chunks, which no repair can walk");
        Bytes& out = plan_.appended;
        AppendLE32(out, kList);
        AppendLE32(out, 4);
        AppendLE32(out, kMovi);
        AppendLE32(out, kIdx1);
        AppendLE32(out, 0);
        plan_.changes.push_back("added an empty movi list and an empty idx1");
    }

    // idx1 after the movie list: offsets relative to the list's type.
    void AppendIndex() {
        if (movieFits_) {
            Header movie;
            (void)ReadHeader(movieAt_, kNoEnd, &movie);
            (void)IndexChunks(movie, false);
        }
        const std::uint64_t bytes = 16 * std::uint64_t{entries_.size()};
        if (plan_.keep > kMaxForm || bytes > kMaxForm - plan_.keep)
            Fail("the index of " + std::to_string(entries_.size()) + " chunks would pass 2 GiB");
        Bytes& out = plan_.appended;
        AppendLE32(out, kIdx1);
        AppendLE32(out, static_cast<std::uint32_t>(bytes));
        const std::uint64_t base = movieAt_ + 8;
        for (const Entry& e : entries_) {
            AppendLE32(out, e.id);
            AppendLE32(out, e.flags);
            AppendLE32(out, static_cast<std::uint32_t>(e.at - base));
            AppendLE32(out, e.length);
        }
        plan_.entries = static_cast<std::uint32_t>(entries_.size());
        plan_.changes.push_back("added idx1 with " + std::to_string(entries_.size()) + " entries");
    }

    // Chunks of a form run past the end its size gives, where another form
    // begins: the form keeps its size, unless a size behind that end would
    // have to change.
    void RefusePatchesPast(std::uint64_t formEnd) const {
        for (const SizePatch& patch : plan_.patches)
            if (patch.offset + 4 > formEnd)
                Fail("chunks run into the form at offset " + std::to_string(formEnd) +
                     ", and a size behind it is open");
    }

    void SettleForm(const Header& form) {
        const std::uint64_t end = plan_.keep + plan_.appended.size();
        if (end > kMaxForm) Fail("the repaired file would pass 2 GiB");
        Patch(form, end - 8);
    }

    // The offset of a LIST "movi" header at an even offset after the first
    // list, 0 when there is none.
    std::uint64_t FindMovieHeader() const {
        std::uint8_t block[kBlock + 12];
        for (std::uint64_t at = 12; at + 12 <= size_; at += kBlock) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlock + 12, size_ - at));
            in_.Read(at, block, count);
            for (std::size_t i = 0; i + 12 <= count && i < kBlock; i += 2)
                if (GetLE32(block + i) == kList && GetLE32(block + i + 8) == kMovi) return at + i;
        }
        return 0;
    }

    // Read in small blocks, which the input's buffer serves: in a later
    // form this is asked at each zero header, and data mostly follows soon.
    bool ZerosFrom(std::uint64_t at) const {
        std::uint8_t block[kZeroBlock];
        for (; at < size_; at += kZeroBlock) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(kZeroBlock, size_ - at));
            in_.Read(at, block, count);
            if (std::any_of(block, block + count, [](std::uint8_t b) { return b != 0; }))
                return false;
        }
        return true;
    }

    const ByteSource& in_;
    const std::uint64_t size_;
    RepairPlan plan_;
    std::vector<Entry> entries_;
    Header last_; // the form's last whole chunk so far
    bool headerList_ = false;
    bool mainHeader_ = false;
    std::uint64_t movieAt_ = 0; // the movie list's header; 0 while none was met
    bool movieFits_ = false;
    bool index_ = false;
    bool later_ = false; // walking the later forms: no idx1 entries
};

} // namespace

RepairPlan PlanRepair(const ByteSource& input) {
    return Planner(input).Run();
}

} // namespace zebavi::tool
