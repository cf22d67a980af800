#include "avi_forms.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "byte_order.h"
#include "tool_error.h"

namespace zebavi {
namespace {

constexpr std::size_t kMaxForms = 100000; // what a report can list

class Reader {
  public:
    explicit Reader(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd_ < 0 || ::fstat(fd_, &status) != 0) Fail(path + ": " + std::strerror(errno));
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
    ~Reader() { ::close(fd_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::uint64_t size() const { return size_; }
    // The count bytes at offset; false when the file holds fewer.
    bool At(std::uint64_t offset, std::uint8_t* out, std::size_t count) const {
        if (offset > size_ || count > size_ - offset) return false;
        const ssize_t n = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (n < 0) Fail(path_ + ": " + std::strerror(errno));
        return static_cast<std::size_t>(n) == count;
    }

  private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The end of a chunk's data whose header lies at `at`, and its fill byte.
std::uint64_t Next(std::uint64_t at, const std::uint8_t* header) {
    const std::uint32_t size = Le32(header + 4);
    return at + 8 + size + (size & 1);
}

// Finds the chunk `id` (with `type`: a LIST of that type) among the chunks
// in [begin, end); the bounds of its data (after the type) go to *inside.
bool Find(const Reader& file, std::uint64_t begin, std::uint64_t end, const char* id,
          const char* type, std::pair<std::uint64_t, std::uint64_t>* inside) {
    std::uint8_t h[12];
    for (std::uint64_t at = begin; at + 12 <= end && file.At(at, h, 12); at = Next(at, h)) {
        if (IsFourCC(h, id) && (type == nullptr || IsFourCC(h + 8, type))) {
            const std::uint64_t data = at + (type != nullptr ? 12 : 8);
            *inside = {data, std::min<std::uint64_t>(end, at + 8 + Le32(h + 4))};
            return true;
        }
    }
    return false;
}

} // namespace

AviForms ReadAviForms(const std::string& path) {
    const Reader file(path);
    AviForms result;
    std::uint8_t h[12];
    // The forms follow each other; anything else at the top level ends them.
    for (std::uint64_t at = 0;
         result.forms.size() < kMaxForms && file.At(at, h, 12) && IsFourCC(h, "RIFF");
         at = Next(at, h)) {
        RiffForm form;
        form.type = Le32(h + 8);
        form.offset = at;
        form.size = 8 + std::uint64_t{Le32(h + 4)};
        form.cut = form.size > file.size() - at;
        if (form.cut) form.size = file.size() - at;
        result.forms.push_back(form);
    }
    if (result.forms.empty()) return result;
    const RiffForm& first = result.forms.front();
    std::pair<std::uint64_t, std::uint64_t> hdrl, odml, dmlh;
    std::uint8_t frames[4];
    if (Find(file, first.offset + 12, first.offset + first.size, "LIST", "hdrl", &hdrl) &&
        Find(file, hdrl.first, hdrl.second, "LIST", "odml", &odml) &&
        Find(file, odml.first, odml.second, "dmlh", nullptr, &dmlh) &&
        dmlh.second >= dmlh.first + 4 && file.At(dmlh.first, frames, 4)) {
        result.hasDmlh = true;
        result.dmlhFrames = Le32(frames);
    }
    return result;
}

} // namespace zebavi
