/*
 * Finishes an AVI file already written to an output's temporary path: it gives the last RIFF form
 * the standard indexes it lacks, then lowers frame and length counts that claim more than the
 * movie lists hold. Both steps read the file back through its path while writing through the
 * output's stream, so buffered bytes are flushed before each reading. Indexes come first, and the
 * counts are taken from the file as it then stands. Both steps rest on one search for a chunk or
 * list by id and one walk that gathers data chunks. Each changed field or added index set leaves a
 * line in the caller's list of changes.
 */
#include "movies/repair_counts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include <zebavi40.h>

#include "movies/avi_forms.h"
#include "platform/base/riff_header.h"
#include "support/byte_source.h"
#include "support/bytes.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

// In a standard index entry the top bit of the size marks a chunk that is not a key frame; the
// other 31 bits hold the size.
constexpr std::uint32_t kNotKey = 0x80000000u;
// Chunk ids name their stream with two decimal digits, so streams run from 0 to 99.
constexpr std::size_t kMaxStreams = 100;

// The size is the one the chunk's header declares, without the 8 header bytes or a fill byte.
struct Chunk {
    FOURCC id;
    std::uint64_t data; // offset of its data
    std::uint32_t size;
};

struct Counts {
    std::uint64_t chunks = 0;
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0; // chunks other than palette changes
};

// The stream of a data chunk id ("01wb": 1), or -1.
int StreamOf(FOURCC id) {
    // A FOURCC keeps its first character in the lowest byte, so the two digits are the low 16
    // bits. An id such as "ix00" fails here, which keeps standard indexes out of the data chunks.
    const char a = static_cast<char>(id & 0xFF), b = static_cast<char>((id >> 8) & 0xFF);
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

bool IsPaletteChange(FOURCC id) {
    // The upper half holds the third and fourth characters: "00pc" matches, whatever its stream.
    return (id >> 16) == ('p' | ('c' << 8));
}

// The data chunks of the movie list [begin, end): records opened, the
// standard indexes and anything without a stream's id left out.
void MovieChunks(const ByteSource& file, std::uint64_t begin, std::uint64_t end,
                 std::vector<Chunk>* out) {
    std::uint8_t h[riff::kListHeaderBytes];
    for (std::uint64_t at = begin; riff::Fits(at, riff::kHeaderBytes, end);) {
        if (!file.ReadWithin(at, h, riff::kHeaderBytes)) return;
        const FOURCC id = GetLE32(h);
        const std::uint32_t size = GetLE32(h + 4);
        // The header is read again at its full 12 bytes to see the list's type. This overwrites h,
        // so id and size were taken out beforehand.
        if (id == riff::kList && riff::Fits(at, riff::kListHeaderBytes, end) &&
            file.ReadWithin(at, h, sizeof h) && GetLE32(h + 8) == MakeFourCC("rec ")) {
            // Records are opened in place, so their chunks join the others in file order. A record
            // claiming to run past its parent is cut at the parent's end.
            MovieChunks(file, at + 12, std::min<std::uint64_t>(end, at + 8 + std::uint64_t{size}),
                        out);
        } else if (StreamOf(id) >= 0 && riff::Fits(at + 8, size, end)) {
            // A chunk whose data would pass the end is not gathered, so it counts neither as a
            // frame nor as an index entry.
            out->push_back({id, at + 8, size});
        }
        at = riff::End(at + riff::kHeaderBytes, size);
    }
}

// Where a chunk's data is, by id, among [begin, end); {0, 0} when absent.
std::pair<std::uint64_t, std::uint64_t> Find(const ByteSource& file, std::uint64_t begin,
                                             std::uint64_t end, FOURCC id, FOURCC type) {
    std::uint8_t h[riff::kListHeaderBytes];
    for (std::uint64_t at = begin; riff::Fits(at, riff::kListHeaderBytes, end);) {
        if (!file.ReadWithin(at, h, sizeof h)) break;
        const std::uint32_t size = GetLE32(h + 4);
        if (GetLE32(h) == id && (type == 0 || GetLE32(h + 8) == type)) {
            // A list's range starts after its type, a plain chunk's after its size. A list at 100
            // with size 50 gives {112, 158}, the end cut to the range searched. Found data never
            // starts at 0, so callers test first for absence.
            const std::uint64_t data = at + (type == 0 ? 8 : 12);
            return {data, std::min<std::uint64_t>(end, at + 8 + std::uint64_t{size})};
        }
        at = riff::End(at + riff::kHeaderBytes, size);
    }
    return {0, 0};
}

class Settler {
  public:
    Settler(AtomicOutput& output, std::vector<std::string>* changes)
        : output_(output), changes_(changes) {}

    void Run() {
        Flush();
        {
            // This source is closed before the indexes are flushed; the counts read through a
            // fresh one, which is opened on the longer file.
            const FileSource file(output_.TempPath());
            AddLastIndexes(file);
        }
        Flush();
        const FileSource file(output_.TempPath());
        SetCounts(file);
    }

  private:
    void Flush() {
        if (std::fflush(output_.Stream()) != 0)
            Fail(output_.Destination() + ": write error: " + std::strerror(errno));
    }

    // The old value comes from the caller and is used for the comparison and the message; an
    // unchanged field is neither written nor reported.
    void Set(std::uint64_t offset, std::uint32_t value, std::uint32_t was,
             const std::string& what) {
        if (value == was) return;
        std::uint8_t field[4];
        PutLE32(field, value);
        output_.WriteAt(offset, field, 4);
        changes_->push_back(what + " " + std::to_string(was) + " -> " + std::to_string(value));
    }

    // A count is lowered to what the file holds where it claims more (the
    // length a writer planned); one that claims less, or none (0), is the
    // writer's to give and stays.
    void Lower(std::uint64_t offset, std::uint64_t held, std::uint32_t was,
               const std::string& what) {
        // Being below a 32-bit value, held loses nothing in the cast. A stream with no chunks at
        // all is lowered to 0.
        if (held < was) Set(offset, static_cast<std::uint32_t>(held), was, what);
    }

    // The field starts zeroed, so a read that delivers nothing gives 0, and Lower never changes a
    // count that is 0.
    std::uint32_t Read32(const ByteSource& file, std::uint64_t at) {
        std::uint8_t field[4] = {};
        (void)file.ReadWithin(at, field, 4);
        return GetLE32(field);
    }

    // All index bytes are built in memory first, and each early return comes before the first
    // write, so the file gets either the whole set with matching sizes or nothing.
    void AddLastIndexes(const ByteSource& file) {
        const AviForms forms = ReadAviForms(file);
        // Only where a writer of standard indexes stopped in the last form
        // (nothing else is left unfinished once the plan is carried out).
        if (forms.forms.size() < 2 || UnfinishedReason(file, forms).empty()) return;
        const RiffForm& last = forms.forms.back();
        const auto movi =
            Find(file, last.offset + 12, last.offset + last.size, riff::kList, MakeFourCC("movi"));
        // The list must end the form, and the form the file: the indexes go after both.
        if (movi.first == 0 || movi.second != last.offset + last.size || movi.second != file.Size())
            return;
        std::vector<Chunk> chunks;
        MovieChunks(file, movi.first, movi.second, &chunks);
        // One index per id, in the order the ids first come.
        std::vector<FOURCC> ids;
        for (const Chunk& c : chunks)
            if (std::find(ids.begin(), ids.end(), c.id) == ids.end()) ids.push_back(c.id);
        const std::uint64_t base = movi.first - 4; // the list's type, as the writer takes it
        Bytes added;
        for (const FOURCC id : ids) {
            std::uint32_t count = 0;
            for (const Chunk& c : chunks)
                count += c.id == id ? 1 : 0;
            const auto stream = static_cast<unsigned>(StreamOf(id));
            AppendLE32(added, MakeFourCC('i', 'x', static_cast<char>('0' + stream / 10),
                                         static_cast<char>('0' + stream % 10)));
            // The 24 bytes are the fields from the entry width to the reserved zero; each entry
            // adds 8. Three entries give 48. The size is always even, so no fill byte is needed
            // between indexes.
            AppendLE32(added, 24 + 8 * count);
            // Each entry is two 32-bit words; the subtype 0 and type 1 that follow mean an index
            // of chunks.
            AppendLE16(added, 2);
            added.push_back(0);
            added.push_back(1);
            AppendLE32(added, count);
            AppendLE32(added, id);
            AppendLE32(added, static_cast<std::uint32_t>(base));
            AppendLE32(added, static_cast<std::uint32_t>(base >> 32));
            AppendLE32(added, 0);
            for (const Chunk& c : chunks) {
                if (c.id != id) continue;
                if (c.data - base > 0xFFFFFFFFu) return; // past what 32-bit offsets reach
                // Offsets point at a chunk's data, not its header. With the list at 1000, base is
                // 1008; a first chunk at 1012 has its data at 1020, so its entry holds 12.
                AppendLE32(added, static_cast<std::uint32_t>(c.data - base));
                // Every entry is marked as not a key frame, whatever the chunk holds.
                AppendLE32(added, c.size | kNotKey);
            }
        }
        if (added.empty()) return;
        // Measured from the list's type, as its size field counts. The list lies inside the form,
        // so the form's limit checked below covers this size too.
        const std::uint64_t moviSize = movi.second - (movi.first - 4) + added.size();
        // The form's size here includes its 8 header bytes, which the size field leaves out.
        const std::uint64_t formSize = last.size - 8 + added.size();
        if (formSize > 0xFFFFFFFFu) return;
        output_.Write(added.data(), added.size());
        Set(movi.first - 8, static_cast<std::uint32_t>(moviSize),
            static_cast<std::uint32_t>(moviSize - added.size()),
            "LIST movi at " + std::to_string(movi.first - 12) + ": size");
        Set(last.offset + 4, static_cast<std::uint32_t>(formSize),
            static_cast<std::uint32_t>(formSize - added.size()),
            "RIFF form at " + std::to_string(last.offset) + ": size");
        changes_->push_back("added the standard indexes of the last form (" +
                            std::to_string(chunks.size()) + " entries)");
    }

    void SetCounts(const ByteSource& file) {
        const AviForms forms = ReadAviForms(file);
        if (forms.forms.empty()) return;
        std::map<int, Counts> all;
        std::map<int, std::uint64_t> firstFrames;
        for (std::size_t f = 0; f < forms.forms.size(); ++f) {
            const RiffForm& form = forms.forms[f];
            const auto movi = Find(file, form.offset + 12, form.offset + form.size, riff::kList,
                                   MakeFourCC("movi"));
            if (movi.first == 0) continue;
            std::vector<Chunk> chunks;
            MovieChunks(file, movi.first, movi.second, &chunks);
            for (const Chunk& c : chunks) {
                // Counts add up over all forms, while firstFrames takes the first form alone, for
                // the main header.
                Counts& n = all[StreamOf(c.id)];
                ++n.chunks;
                n.bytes += c.size;
                if (!IsPaletteChange(c.id)) {
                    ++n.frames;
                    if (f == 0) ++firstFrames[StreamOf(c.id)];
                }
            }
        }
        const RiffForm& first = forms.forms.front();
        const auto hdrl = Find(file, first.offset + 12, first.offset + first.size, riff::kList,
                               MakeFourCC("hdrl"));
        if (hdrl.first == 0) return;
        int video = -1;
        std::uint64_t at = hdrl.first;
        for (int stream = 0; stream < static_cast<int>(kMaxStreams); ++stream) {
            const auto strl = Find(file, at, hdrl.second, riff::kList, MakeFourCC("strl"));
            if (strl.first == 0) break;
            // Steps back to the list's type and rebuilds its size to reach the next list: {112,
            // 158} gives 108 and 50. This comes before the header checks, so a stream skipped
            // below still advances the search and keeps its number.
            at =
                riff::End(strl.first - 4, static_cast<std::uint32_t>(strl.second - strl.first + 4));
            const auto strh = Find(file, strl.first, strl.second, MakeFourCC("strh"), 0);
            // The last field read, the sample size at 44, ends at byte 48.
            if (strh.first == 0 || strh.second - strh.first < 48) continue;
            const FOURCC type = Read32(file, strh.first);
            const std::uint32_t sampleSize = Read32(file, strh.first + 44);
            const Counts n = all[stream];
            const bool isVideo = type == MakeFourCC("vids") || type == MakeFourCC("iavs");
            if (isVideo && video < 0) video = stream;
            // Video counts frames without palette changes. Streams with a sample size count whole
            // samples, so 1000 bytes at 4 each make 250; the others count chunks.
            const std::uint64_t units = isVideo           ? n.frames
                                        : sampleSize != 0 ? n.bytes / sampleSize
                                                          : n.chunks;
            Lower(strh.first + 32, units, Read32(file, strh.first + 32),
                  "stream " + std::to_string(stream) + ": length (strh dwLength)");
        }
        if (video < 0) return;
        const auto avih = Find(file, hdrl.first, hdrl.second, MakeFourCC("avih"), 0);
        const std::uint64_t total = all[video].frames;
        if (avih.first != 0 && avih.second - avih.first >= 20) {
            // With several forms the main header counts the first form only, and the OpenDML
            // header the whole file. Forms of 300 and 200 frames cap them at 300 and 500.
            const std::uint64_t frames = forms.forms.size() > 1 ? firstFrames[video] : total;
            Lower(avih.first + 16, frames, Read32(file, avih.first + 16),
                  "main header: total frames (avih dwTotalFrames)");
        }
        const auto odml = Find(file, hdrl.first, hdrl.second, riff::kList, MakeFourCC("odml"));
        const auto dmlh =
            odml.first == 0 ? odml : Find(file, odml.first, odml.second, MakeFourCC("dmlh"), 0);
        if (dmlh.first != 0 && dmlh.second - dmlh.first >= 4)
            Lower(dmlh.first, total, Read32(file, dmlh.first),
                  "OpenDML header: total frames (dmlh dwTotalFrames)");
    }

    AtomicOutput& output_;
    // Owned by the caller; lines are only appended, so those already there stay.
    std::vector<std::string>* changes_;
};

} // namespace

// The repaired file must already be written to the output. Count changes made last are not flushed
// here, so that is left to whoever finishes the output.
void SettleIndexesAndCounts(AtomicOutput& output, std::vector<std::string>* changes) {
    Settler(output, changes).Run();
}

} // namespace zebavi::tool
