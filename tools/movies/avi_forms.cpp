// The forms and the OpenDML frame count (movies/avi_forms.h), read through
// the standard library a header at a time: the forms of a large file lie a
// gigabyte apart, and only their headers are read.
#include "movies/avi_forms.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "platform/base/byte_order.h"
#include "support/bytes.h"
#include "support/file_checks.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

// Writers begin a form after each gigabyte or so: 100,000 forms are a
// file of 100 TB, past any movie; the report lists no more.
constexpr std::size_t kMaxForms = 100000;

class Reader {
  public:
    explicit Reader(const std::string& path) : path_(path), file_(path, std::ios::binary) {
        if (!file_) Fail(path + ": cannot open the file");
        file_.seekg(0, std::ios::end);
        const std::streamoff end = file_.tellg();
        if (!file_ || end < 0) Fail(path + ": cannot find the size of the file");
        size_ = static_cast<std::uint64_t>(end);
    }

    [[nodiscard]] std::uint64_t size() const { return size_; }

    // The count bytes at offset; false when the file holds fewer.
    bool At(std::uint64_t offset, std::uint8_t* out, std::size_t count) {
        if (offset > size_ || count > size_ - offset) return false;
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(offset));
        file_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        if (!file_) Fail(path_ + ": read error");
        return true;
    }

  private:
    std::string path_;
    std::ifstream file_;
    std::uint64_t size_ = 0;
};

// The end of a chunk whose header lies at `at`: its data and fill byte.
std::uint64_t Next(std::uint64_t at, const std::uint8_t* header) {
    const std::uint32_t size = GetLE32(header + 4);
    return at + 8 + size + (size & 1);
}

// Finds the chunk `id` (with a `type` other than 0: a LIST of that type)
// among the chunks in [begin, end); the bounds of its data (after the type)
// go to *inside, the end cut to `end`.
bool Find(Reader& file, std::uint64_t begin, std::uint64_t end, FOURCC id, FOURCC type,
          std::pair<std::uint64_t, std::uint64_t>* inside) {
    std::uint8_t h[12];
    for (std::uint64_t at = begin; at <= end && end - at >= 12 && file.At(at, h, 12);
         at = Next(at, h)) {
        if (IsFourCC(h, id) && (type == 0 || IsFourCC(h + 8, type))) {
            const std::uint64_t data = at + (type != 0 ? 12 : 8);
            *inside = {data, std::min<std::uint64_t>(end, at + 8 + GetLE32(h + 4))};
            return true;
        }
    }
    return false;
}

} // namespace

AviForms ReadAviForms(const std::string& path) {
    RequireRegularFile(path);
    Reader file(path);
    AviForms result;
    std::uint8_t h[12];
    // The forms follow each other; anything else at the top level ends them.
    for (std::uint64_t at = 0;
         result.forms.size() < kMaxForms && file.At(at, h, 12) && IsFourCC(h, MakeFourCC("RIFF"));
         at = Next(at, h)) {
        RiffForm form;
        form.type = GetLE32(h + 8);
        form.offset = at;
        form.size = 8 + std::uint64_t{GetLE32(h + 4)};
        form.cut = form.size > file.size() - at;
        if (form.cut) form.size = file.size() - at;
        result.forms.push_back(form);
    }
    if (result.forms.empty()) return result;
    const RiffForm& first = result.forms.front();
    constexpr FOURCC kList = MakeFourCC("LIST");
    std::pair<std::uint64_t, std::uint64_t> hdrl, odml, dmlh;
    std::uint8_t frames[4];
    if (Find(file, first.offset + 12, first.offset + first.size, kList, MakeFourCC("hdrl"),
             &hdrl) &&
        Find(file, hdrl.first, hdrl.second, kList, MakeFourCC("odml"), &odml) &&
        Find(file, odml.first, odml.second, MakeFourCC("dmlh"), 0, &dmlh) &&
        dmlh.second - dmlh.first >= 4 && file.At(dmlh.first, frames, 4)) {
        result.hasDmlh = true;
        result.dmlhFrames = GetLE32(frames);
    }
    return result;
}

} // namespace zebavi::tool
