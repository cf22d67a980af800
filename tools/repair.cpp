#include "repair.h"

#include <cstdio>

#include "tool_error.h"

namespace zebavi {

namespace {

constexpr std::uint32_t kAviifList = 0x1;
constexpr std::uint64_t kMaxFormSize = 0xFFFFFFFF; // a form's size field

std::string Id(const std::uint8_t* p) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return s;
}

bool Printable(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] >= 0x7F) return false;
    return true;
}

bool Is(const std::uint8_t* p, const char* id) {
    return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

class Planner {
  public:
    Planner(const std::uint8_t* bytes, std::uint64_t size) : b_(bytes), size_(size) {}

    RepairPlan Run() {
        if (size_ < 12 || !Is(b_, "RIFF") || !Is(b_ + 8, "AVI ")) Fail("not an AVI file");
        const std::uint64_t formEnd = ListEnd(0, size_);
        const bool formOpen = formEnd == size_ && SizeAt(0) != size_ - 8;
        std::uint64_t at = 12;
        std::uint64_t kept = 12;
        bool sawHeaders = false;
        bool sawMovie = false;
        while (at + 8 <= formEnd) {
            const std::uint8_t* h = b_ + at;
            const bool list = Is(h, "LIST");
            if (list && at + 12 > formEnd) break;
            std::uint64_t end;
            if (list && Is(h + 8, "movi")) {
                end = Settle(at, formEnd, true);
                movieAt_ = at;
                sawMovie = true;
            } else if (list) {
                if (Is(h + 8, "hdrl")) sawHeaders = HasMainHeader(at, formEnd);
                end = Settle(at, formEnd, false);
            } else {
                end = WholeChunkEnd(at, formEnd);
                if (Is(h, "idx1") && end != 0) hasIndex_ = true;
            }
            if (end == 0) break;
            kept = at = end;
            if (sawMovie && movieOpen_) break; // nothing after an open movie list is whole
        }
        if (!sawHeaders) Fail("no header list with a main header: nothing to repair from");
        // After a settled first form: the forms that go on with it.
        const bool laterForms = !formOpen && kept == formEnd;
        if (laterForms) kept = SettleLaterForms(formEnd + (SizeAt(0) & 1));
        if (kept < size_)
            plan_.changes.push_back("dropped " + std::to_string(size_ - kept) +
                                    " bytes after offset " + std::to_string(kept) +
                                    " (a chunk cut short, or no chunk at all)");
        plan_.keep = kept;
        if (!sawMovie) {
            // The reading side needs a movie list, even an empty one.
            plan_.appended = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'm', 'o', 'v', 'i'};
            plan_.changes.push_back("added an empty movi list");
        } else if ((!hasIndex_ || movieOpen_) && !laterFormsFound_) {
            // (idx1 goes at the end of the first form: behind later forms
            // there is no room, and the reading side walks the movie list.)
            AppendIndex();
        }
        const std::uint64_t total = kept + plan_.appended.size();
        if ((formOpen || !plan_.appended.empty()) && total - 8 > kMaxFormSize)
            Fail("the repaired form would pass 4 GiB");
        if (formOpen || !plan_.appended.empty())
            Patch(4, static_cast<std::uint32_t>(total - 8), "RIFF form");
        if (plan_.changes.empty()) plan_.changes.push_back("nothing to repair");
        return plan_;
    }

  private:
    std::uint32_t SizeAt(std::uint64_t at) const { return Le32(b_ + at + 4); }

    // The forms after a settled first form (RIFF "AVIX", each a movie
    // list): the settled ones stay as they are; one left open by a writer
    // that stopped is settled at its last whole chunk, and what follows it
    // is dropped. The chunks of these forms get no idx1 entries (idx1
    // covers the first form). Returns the end of what is kept.
    std::uint64_t SettleLaterForms(std::uint64_t at) {
        while (at <= size_ && size_ - at >= 12 && Is(b_ + at, "RIFF")) {
            laterFormsFound_ = true;
            const std::uint32_t declared = SizeAt(at);
            if (declared >= 4 && declared <= size_ - at - 8) {
                at += 8 + std::uint64_t{declared} + (declared & 1);
                continue;
            }
            const bool movieWasOpen = movieOpen_;
            indexing_ = false;
            std::uint64_t end = at + 12;
            for (std::uint64_t child = end; size_ - child >= 8;) {
                const std::uint8_t* h = b_ + child;
                const bool movie = size_ - child >= 12 && Is(h, "LIST") && Is(h + 8, "movi");
                const std::uint64_t next =
                    Is(h, "LIST") ? Settle(child, size_, movie) : WholeChunkEnd(child, size_);
                if (next == 0) break;
                end = child = next;
            }
            indexing_ = true;
            movieOpen_ = movieWasOpen;
            if (end - at - 8 > kMaxFormSize) Fail("the repaired form would pass 4 GiB");
            Patch(at + 4, static_cast<std::uint32_t>(end - at - 8), "RIFF " + Id(b_ + at + 8));
            return end;
        }
        return size_; // bytes after the forms stay as they are
    }

    // End of a list whose size field is settled and inside the limit; for an
    // open one the limit itself.
    std::uint64_t ListEnd(std::uint64_t at, std::uint64_t limit) const {
        const std::uint32_t size = SizeAt(at);
        if (size >= 4 && size <= limit - at - 8) return at + 8 + size;
        return limit;
    }

    // End of a whole plain chunk, its fill byte included; 0 when it is cut short.
    std::uint64_t WholeChunkEnd(std::uint64_t at, std::uint64_t limit) const {
        const std::uint64_t size = SizeAt(at);
        const std::uint64_t padded = size + (size & 1);
        if (padded > limit - at - 8) return 0;
        return at + 8 + padded;
    }

    bool HasMainHeader(std::uint64_t at, std::uint64_t limit) const {
        const std::uint64_t end = ListEnd(at, limit);
        return at + 20 <= end && Is(b_ + at + 12, "avih") && WholeChunkEnd(at + 12, end) != 0;
    }

    void Patch(std::uint64_t field, std::uint32_t value, const std::string& what) {
        const std::uint32_t old = Le32(b_ + field);
        if (old == value) return;
        plan_.patches.push_back({field, value});
        plan_.changes.push_back(what + " at " + std::to_string(field - 4) + ": size " +
                                std::to_string(old) + " -> " + std::to_string(value));
    }

    // Settles the list at `at` (inside a parent that ends at `limit`) and
    // returns its end; 0 when not even its header is there. In the movie
    // list the chunks are indexed.
    std::uint64_t Settle(std::uint64_t at, std::uint64_t limit, bool movie, int depth = 0) {
        if (12 > limit - at) return 0;
        const std::uint32_t declared = SizeAt(at);
        const bool open = declared < 4 || declared > limit - at - 8;
        const bool isMovie = depth == 0 && movie;
        if (isMovie) movieOpen_ = open;
        const std::uint64_t end = open ? limit : at + 8 + declared;
        const bool record = movie && depth == 1;
        if (!open && !movie) return end + (declared & 1) <= limit ? end + (declared & 1) : end;
        std::uint64_t last = at + 12;
        std::uint64_t child = at + 12;
        const std::size_t recordEntry = entries_.size();
        std::size_t chunks = 0; // whole chunks inside
        if (record) AddEntry("rec ", kAviifList, at, 0);
        while (child + 8 <= end) {
            const std::uint8_t* h = b_ + child;
            if (movie && !Printable(h)) break;
            // An open header list ends where the movie list begins.
            if (!movie && depth == 0 && child + 12 <= end && Is(h, "LIST") && Is(h + 8, "movi"))
                break;
            std::uint64_t childEnd;
            if (Is(h, "LIST") && depth < 2) {
                const bool childRecord = movie && child + 12 <= end && Is(h + 8, "rec ");
                childEnd = Settle(child, end, movie && childRecord, depth + 1);
            } else {
                childEnd = WholeChunkEnd(child, end);
                if (childEnd != 0 && movie) AddEntry(Id(h), 0, child, SizeAt(child));
                if (childEnd != 0) ++chunks;
            }
            if (childEnd == 0) break;
            last = child = childEnd;
        }
        // (Outside the first form nothing is indexed: the whole chunks are counted.)
        const bool empty = indexing_ ? entries_.size() == recordEntry + 1 : chunks == 0;
        if (record && empty && open) {
            if (indexing_) entries_.pop_back(); // a record cut before its first chunk is left out
            return 0;
        }
        if (open) {
            Patch(at + 4, static_cast<std::uint32_t>(last - at - 8), "LIST " + Id(b_ + at + 8));
            if (record && indexing_)
                SetLe32(&entries_[recordEntry].bytes[12],
                        static_cast<std::uint32_t>(last - at - 12));
        }
        return open ? last : end + (declared & 1) <= limit ? end + (declared & 1) : end;
    }

    struct Entry {
        std::uint8_t bytes[16];
    };

    void AddEntry(const std::string& id, std::uint32_t flags, std::uint64_t at,
                  std::uint32_t length) {
        if (!indexing_) return;
        Entry e{};
        for (int i = 0; i < 4; ++i)
            e.bytes[i] = static_cast<std::uint8_t>(id[static_cast<std::size_t>(i)]);
        SetLe32(e.bytes + 4, flags);
        SetLe32(e.bytes + 8, static_cast<std::uint32_t>(at)); // absolute for now
        SetLe32(e.bytes + 12, length);
        if (flags & kAviifList) SetLe32(e.bytes + 12, SizeAt(at) - 4);
        entries_.push_back(e);
    }

    // idx1 after the movie list: offsets relative to the list's type.
    void AppendIndex() {
        Bytes& out = plan_.appended;
        out = {'i', 'd', 'x', '1'};
        PutLe32(out, static_cast<std::uint32_t>(16 * entries_.size()));
        const auto base = static_cast<std::uint32_t>(movieAt_ + 8);
        for (Entry e : entries_) {
            SetLe32(e.bytes + 8, Le32(e.bytes + 8) - base);
            out.insert(out.end(), e.bytes, e.bytes + 16);
        }
        plan_.entries = static_cast<std::uint32_t>(entries_.size());
        plan_.changes.push_back(std::string(hasIndex_ ? "replaced" : "added") + " idx1 with " +
                                std::to_string(entries_.size()) + " entries");
    }

    const std::uint8_t* b_;
    std::uint64_t size_;
    RepairPlan plan_;
    std::vector<Entry> entries_;
    std::uint64_t movieAt_ = 0;
    bool movieOpen_ = false;
    bool hasIndex_ = false;
    bool indexing_ = true; // the first form's movie chunks get idx1 entries
    bool laterFormsFound_ = false;
};

} // namespace

RepairPlan PlanRepair(const std::uint8_t* bytes, std::uint64_t size) {
    return Planner(bytes, size).Run();
}

} // namespace zebavi
