// An AVI file opened for reading through the library's C interface: the main
// header, the stream descriptions and the data chunks of each stream.
//
// Streams are numbered from 0 here, as the reading functions and the chunk
// ids ("00db", "01wb") number them; the in-place updates number the same
// stream one higher.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "formats/avi_formats.h"
#include "movies/avi_forms.h"
#include "support/bytes.h"

namespace zebavi::tool {

struct StreamDescription {
    unsigned number = 0; // from 0
    Bytes header;        // the strh bytes the library returns (at most 48)
    AVIStreamHeader fields{};
    Bytes format; // the whole strf chunk
    std::int32_t extraSize = 0;
    bool hasFormat = true; // false: a stream list without strf, which the library does not
                           // describe; its header is read from the file's bytes
};

struct ChunkInfo {
    std::int32_t length = 0;
    std::uint32_t flags = 0;
    std::uint16_t kind = 0;
};

// What a video stream's chunks add up to: the largest, all their bytes, and
// the frames (the chunks other than palette changes).
struct VideoChunkTotals {
    std::uint64_t largest = 0;
    std::uint64_t bytes = 0;
    std::uint32_t frames = 0;
};
[[nodiscard]] VideoChunkTotals SumVideoChunks(const std::vector<ChunkInfo>& chunks) noexcept;

class AviReader {
  public:
    // Opens the file (MMIO_READ, or MMIO_READWRITE for in-place updates);
    // throws ToolError naming the file when it is missing, not a regular
    // file, unfinished so that it does not open (naming the repair command)
    // or not an AVI file. A path of "-" reads standard input (a copy of it,
    // support/standard_input.h); it cannot be updated.
    explicit AviReader(const std::string& path, bool writable = false);
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;

    // A chunk whose size, as the index gives it, cannot be its data: larger
    // than the file, or past 2^31 (negative). Writers leave such sizes
    // uninitialised; reports leave these chunks out of their sums.
    [[nodiscard]] bool HasImpossibleSize(const ChunkInfo& chunk) const noexcept {
        return chunk.length < 0 || static_cast<std::uint64_t>(chunk.length) > fileSize_;
    }
    [[nodiscard]] AVIFILEREC* FileRecord() const noexcept { return file_.get(); }
    [[nodiscard]] const std::string& Path() const noexcept { return path_; }
    // The file the library opened: Path(), or the copy of standard input.
    [[nodiscard]] const std::string& OpenedPath() const noexcept { return opened_; }
    [[nodiscard]] std::uint64_t FileSize() const noexcept { return fileSize_; }
    // Its forms and stream lists as stored (movies/avi_forms.h).
    [[nodiscard]] const AviForms& Forms() const noexcept { return forms_; }
    [[nodiscard]] const MainAVIHeader& MainHeader() const noexcept { return main_; }
    [[nodiscard]] const std::vector<StreamDescription>& Streams() const noexcept {
        return streams_;
    }
    // The first stream of the type (MakeFourCC("vids"), MakeFourCC("auds")), or
    // the one given; throws ToolError when there is none or it has another
    // type.
    [[nodiscard]] const StreamDescription& StreamOfType(FOURCC type, bool given,
                                                        unsigned number) const;

    // The n-th chunk (from 0, over all kinds) of a stream; false past the last.
    [[nodiscard]] bool Chunk(unsigned stream, std::int32_t n, ChunkInfo* info) const;
    // Reads the n-th chunk's data (info from Chunk) into data; throws ToolError
    // on a damaged chunk.
    void ReadChunk(unsigned stream, std::int32_t n, const ChunkInfo& info, Bytes* data) const;
    // As ReadChunk, but false instead of an error.
    [[nodiscard]] bool TryReadChunk(unsigned stream, std::int32_t n, const ChunkInfo& info,
                                    Bytes* data) const;
    // All chunks of a stream, in index order.
    [[nodiscard]] std::vector<ChunkInfo> Chunks(unsigned stream) const;

  private:
    struct FileRecordCloser {
        void operator()(AVIFILEREC* file) const noexcept;
    };

    std::string path_;
    std::string opened_;
    AviForms forms_;
    std::unique_ptr<AVIFILEREC, FileRecordCloser> file_;
    MainAVIHeader main_{};
    std::vector<StreamDescription> streams_;
    std::uint64_t fileSize_ = 0;
};

} // namespace zebavi::tool
