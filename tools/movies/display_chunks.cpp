#include "movies/display_chunks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/bytes.h"
#include "support/file_checks.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

constexpr std::int64_t kLimit = 0x7FFFFFFF; // the chunk services' positions are signed 32-bit

class Reader {
  public:
    explicit Reader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        if (file_ == nullptr) Fail(path + ": " + std::strerror(errno));
    }
    ~Reader() { (void)std::fclose(file_); } // only read: nothing to lose
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // True when all `count` bytes at `offset` (below 2^31) were read.
    bool ReadAt(std::int64_t offset, std::uint8_t* bytes, std::size_t count) {
        if (offset < 0 || offset > kLimit - static_cast<std::int64_t>(count)) return false;
        return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
               std::fread(bytes, 1, count, file_) == count;
    }

  private:
    std::FILE* file_;
};

bool IsListId(std::uint32_t id) {
    return id == MakeFourCC("RIFF") || id == MakeFourCC("LIST");
}

} // namespace

std::vector<DisplayChunk> ReadDisplayChunks(const std::string& path, std::size_t limit) {
    RequireRegularFile(path);
    Reader file(path);
    std::vector<DisplayChunk> chunks;
    std::uint8_t header[12];
    if (!file.ReadAt(0, header, 8)) return chunks;
    if (IsListId(GetLE32(header)) && !file.ReadAt(8, header + 8, 4)) return chunks;
    const std::int64_t end = 8 + std::int64_t{GetLE32(header + 4)}; // of the form's data
    std::int64_t pos = 12;                                          // past the form type
    while (chunks.size() < limit) {
        if (pos + 8 > end || !file.ReadAt(pos, header, 8)) break;
        const std::uint32_t id = GetLE32(header);
        const std::uint32_t size = GetLE32(header + 4);
        if (IsListId(id) && (pos + 12 > end || !file.ReadAt(pos + 8, header + 8, 4))) break;
        const std::int64_t data = pos + 8;
        const std::int64_t next = data + size + (size & 1);
        if (id != MakeFourCC("DISP")) {
            if (next > kLimit) break;
            pos = next;
            continue;
        }
        std::uint8_t type[4];
        if (size < 4 || size - 4 > 0x7FFFFFFFu || !file.ReadAt(data, type, 4)) break;
        chunks.push_back({GetLE32(type), static_cast<std::int32_t>(size - 4)});
        // The library's walk ascends out of a display chunk without looking at
        // the outcome: when that fails it searches on from the chunk's data.
        pos = next > kLimit ? data : next;
    }
    return chunks;
}

} // namespace zebavi::tool
