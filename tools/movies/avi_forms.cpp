// The forms and the OpenDML frame count (movies/avi_forms.h), read a header
// at a time from the file's bytes: the forms of a large file lie a gigabyte
// apart, and only their headers are read.
#include "movies/avi_forms.h"

#include <algorithm>
#include <utility>

#include "platform/base/riff_header.h"
#include "support/byte_source.h"

namespace zebavi::tool {
namespace {

// Writers begin a form after each gigabyte or so: 100,000 forms are a
// file of 100 TB, past any movie; the report lists no more.
constexpr std::size_t kMaxForms = 100000;

// Finds the chunk `id` (with a `type` other than 0: a LIST of that type)
// among the chunks in [begin, end), each read with 12 bytes whole inside
// them; the bounds of its data (after the type) go to *inside, the end cut
// to `end`.
bool Find(const ByteSource& file, std::uint64_t begin, std::uint64_t end, FOURCC id, FOURCC type,
          std::pair<std::uint64_t, std::uint64_t>* inside) {
    std::uint8_t bytes[riff::kListHeaderBytes];
    std::uint64_t at = begin;
    while (riff::Fits(at, sizeof bytes, end) && file.ReadWithin(at, bytes, sizeof bytes)) {
        const riff::Header h = riff::Decode(bytes, sizeof bytes);
        if (h.id == id && (type == 0 || h.type == type)) {
            const std::uint64_t data = at + (type != 0 ? 12 : 8);
            *inside = {data, std::min<std::uint64_t>(end, at + 8 + h.size)};
            return true;
        }
        at = riff::End(at + riff::kHeaderBytes, h.size);
    }
    return false;
}

} // namespace

AviForms ReadAviForms(const std::string& path) {
    const FileSource file(path);
    AviForms result;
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
    constexpr FOURCC kList = riff::kList;
    std::pair<std::uint64_t, std::uint64_t> hdrl, odml, dmlh;
    std::uint8_t frames[4];
    if (Find(file, first.offset + 12, first.offset + first.size, kList, MakeFourCC("hdrl"),
             &hdrl) &&
        Find(file, hdrl.first, hdrl.second, kList, MakeFourCC("odml"), &odml) &&
        Find(file, odml.first, odml.second, MakeFourCC("dmlh"), 0, &dmlh) &&
        dmlh.second - dmlh.first >= 4 && file.ReadWithin(dmlh.first, frames, 4)) {
        result.hasDmlh = true;
        result.dmlhFrames = GetLE32(frames);
    }
    return result;
}

} // namespace zebavi::tool
