// The forms, the stream lists and the OpenDML frame count (movies/avi_forms.h),
// read a header at a time from the file's bytes: the forms of a large file
// lie a gigabyte apart, and only their headers are read. Only the question
// whether the last form holds a standard index can walk a movie list, and
// only where no super index answers it.
#include "movies/avi_forms.h"

#include <algorithm>
#include <utility>

#include <zebavi40.h>

#include "platform/base/riff_header.h"

namespace zebavi::tool {
namespace {

// Writers begin a form after each gigabyte or so: 100,000 forms are a
// file of 100 TB, past any movie; the report lists no more.
constexpr std::size_t kMaxForms = 100000;
// Two-digit chunk ids name at most 100 streams.
constexpr std::size_t kMaxStreams = 100;
// Entries of a super index read: one per form, and forms are at most kMaxForms.
constexpr std::uint32_t kMaxSuperEntries = kMaxForms;
constexpr std::size_t kStrhBytes = 64;

using Range = std::pair<std::uint64_t, std::uint64_t>;

// Finds the chunk `id` (with a `type` other than 0: a LIST of that type)
// among the chunks in [begin, end), each read with 12 bytes whole inside
// them; the bounds of its data (after the type) go to *inside, the end cut
// to `end`. *next, when given, gets where the chunk after it begins.
bool Find(const ByteSource& file, std::uint64_t begin, std::uint64_t end, FOURCC id, FOURCC type,
          Range* inside, std::uint64_t* next = nullptr) {
    std::uint8_t bytes[riff::kListHeaderBytes];
    std::uint64_t at = begin;
    while (at < end &&
           file.ReadWithin(at, bytes, std::min<std::uint64_t>(sizeof bytes, end - at))) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(12, end - at));
        if (count < riff::kHeaderBytes) return false;
        const riff::Header h = riff::Decode(bytes, count);
        if (h.id == id && (type == 0 || (count == 12 && h.type == type))) {
            const std::uint64_t data = at + (type != 0 ? 12 : 8);
            *inside = {data, std::min<std::uint64_t>(end, at + 8 + h.size)};
            if (next != nullptr) *next = riff::End(at + riff::kHeaderBytes, h.size);
            return true;
        }
        at = riff::End(at + riff::kHeaderBytes, h.size);
    }
    return false;
}

void ReadSuperIndex(const ByteSource& file, const Range& indx, StreamList* stream) {
    std::uint8_t head[24];
    if (indx.second - indx.first < sizeof head || !file.ReadWithin(indx.first, head, sizeof head))
        return;
    if (GetLE16(head) != 4 || head[3] != 0) return; // not an index of indexes
    stream->hasSuperIndex = true;
    const std::uint32_t entries = std::min(GetLE32(head + 4), kMaxSuperEntries);
    std::uint64_t at = indx.first + sizeof head;
    std::uint8_t entry[16];
    for (std::uint32_t i = 0; i < entries && riff::Fits(at, sizeof entry, indx.second); ++i) {
        if (!file.ReadWithin(at, entry, sizeof entry)) break;
        stream->standardIndexes.push_back(GetLE64(entry));
        at += sizeof entry;
    }
}

void ReadStreamLists(const ByteSource& file, const Range& hdrl, AviForms* result) {
    std::uint64_t at = hdrl.first;
    Range strl;
    while (result->streams.size() < kMaxStreams &&
           Find(file, at, hdrl.second, riff::kList, MakeFourCC("strl"), &strl, &at)) {
        StreamList stream;
        Range chunk;
        if (Find(file, strl.first, strl.second, MakeFourCC("strh"), 0, &chunk)) {
            stream.header.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(kStrhBytes, chunk.second - chunk.first)));
            if (!file.ReadWithin(chunk.first, stream.header.data(), stream.header.size()))
                stream.header.clear();
        }
        stream.hasFormat = Find(file, strl.first, strl.second, MakeFourCC("strf"), 0, &chunk);
        if (Find(file, strl.first, strl.second, MakeFourCC("indx"), 0, &chunk))
            ReadSuperIndex(file, chunk, &stream);
        result->streams.push_back(std::move(stream));
    }
}

} // namespace

bool MovieListHoldsStandardIndex(const ByteSource& file, const RiffForm& form) {
    Range movi;
    if (!Find(file, form.offset + 12, form.offset + form.size, riff::kList, MakeFourCC("movi"),
              &movi))
        return false;
    std::uint8_t bytes[riff::kHeaderBytes];
    for (std::uint64_t at = movi.first; riff::Fits(at, sizeof bytes, movi.second);) {
        if (!file.ReadWithin(at, bytes, sizeof bytes)) return false;
        if (bytes[0] == 'i' && bytes[1] == 'x') return true;
        at = riff::End(at + riff::kHeaderBytes, GetLE32(bytes + 4));
    }
    return false;
}

AviForms ReadAviForms(const std::string& path) {
    const FileSource file(path);
    return ReadAviForms(file);
}

AviForms ReadAviForms(const ByteSource& file) {
    AviForms result;
    result.fileSize = file.Size();
    std::uint8_t bytes[riff::kListHeaderBytes];
    // The forms follow each other; anything else at the top level ends them.
    std::uint64_t at = 0;
    while (result.forms.size() < kMaxForms && file.ReadWithin(at, bytes, sizeof bytes)) {
        const riff::Header h = riff::Decode(bytes, sizeof bytes);
        if (h.id != riff::kRiff) break;
        RiffForm form;
        form.type = h.type;
        form.offset = at;
        form.size = 8 + std::uint64_t{h.size};
        form.cut = form.size > file.Size() - at;
        if (form.cut) form.size = file.Size() - at;
        result.forms.push_back(form);
        at = riff::End(at + riff::kHeaderBytes, h.size);
    }
    if (result.forms.empty()) return result;
    const RiffForm& first = result.forms.front();
    const std::uint64_t firstEnd = first.offset + first.size;
    constexpr FOURCC kList = riff::kList;
    Range hdrl, odml, dmlh, movi, idx1;
    std::uint8_t frames[4];
    if (!Find(file, first.offset + 12, firstEnd, kList, MakeFourCC("hdrl"), &hdrl)) return result;
    ReadStreamLists(file, hdrl, &result);
    Range avih;
    std::uint8_t flags[4];
    if (Find(file, hdrl.first, hdrl.second, MakeFourCC("avih"), 0, &avih) &&
        avih.second - avih.first >= 16 && file.ReadWithin(avih.first + 12, flags, 4))
        result.mainFlags = GetLE32(flags);
    if (Find(file, hdrl.first, hdrl.second, kList, MakeFourCC("odml"), &odml) &&
        Find(file, odml.first, odml.second, MakeFourCC("dmlh"), 0, &dmlh) &&
        dmlh.second - dmlh.first >= 4 && file.ReadWithin(dmlh.first, frames, 4)) {
        result.hasDmlh = true;
        result.dmlhFrames = GetLE32(frames);
    }
    std::uint64_t afterMovie = 0;
    if (Find(file, hdrl.second, firstEnd, kList, MakeFourCC("movi"), &movi, &afterMovie))
        result.hasIdx1 = Find(file, afterMovie, firstEnd, MakeFourCC("idx1"), 0, &idx1);
    return result;
}

std::string UnfinishedReason(const ByteSource& file, const AviForms& forms) {
    if (forms.forms.empty()) return "";
    for (const RiffForm& form : forms.forms)
        if (form.cut)
            return "its " + std::string(form.offset == 0 ? "first" : "RIFF") + " form at " +
                   std::to_string(form.offset) + " runs past the end of the file";
    if (forms.forms.size() > 1) {
        const RiffForm& first = forms.forms.front();
        const RiffForm& last = forms.forms.back();
        bool named = false;
        for (const StreamList& stream : forms.streams)
            for (const std::uint64_t offset : stream.standardIndexes) {
                if (offset >= last.offset && offset - last.offset < last.size) return "";
                named = true;
            }
        // Walks, only for a file whose last form has no index the header names.
        if (MovieListHoldsStandardIndex(file, last)) return "";
        if (!named && !MovieListHoldsStandardIndex(file, first)) return "";
        return "its last form, at " + std::to_string(last.offset) +
               ", holds no standard index (ix##), where the first does";
    }
    if ((forms.mainFlags & AVIF_HASINDEX) != 0 && !forms.hasIdx1)
        return "its main header says it has an index, and no idx1 follows its movie list";
    return "";
}

} // namespace zebavi::tool
