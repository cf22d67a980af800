#include "movies/avi_reader.h"

#include <algorithm>

#include "platform/base/riff_header.h"
#include "support/byte_source.h"
#include "support/bytes.h"
#include "support/file_checks.h"
#include "support/standard_input.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

// Two-digit chunk ids name at most 100 streams.
constexpr unsigned kMaxStreams = 100;
// Formats are headers, not data: a few KiB in practice (a BITMAPINFOHEADER
// with 256 colours is 1064 bytes); anything near this is damage.
constexpr std::int32_t kMaxFormatSize = 1 << 20;
// Larger than any uncompressed frame the toolkit's 16-bit rows allow
// (8188 x 32767 bytes) and than any sane compressed one.
constexpr std::int32_t kMaxChunkSize = 1 << 28;

// Why AVIOPEN refused a file: a RIFF "AVI " form whose size is still 0 or
// reaches past the end of the file is one whose writer stopped before closing
// it (or a copy cut short), which the repair command mends.
[[noreturn]] void FailToOpen(const std::string& path, const std::string& opened, bool writable) {
    const FileSource file(opened);
    std::uint8_t start[riff::kListHeaderBytes];
    const riff::Header form = file.ReadWithin(0, start, sizeof start)
                                  ? riff::Decode(start, sizeof start)
                                  : riff::Header{};
    if (form.id == riff::kRiff && form.type == MakeFourCC("AVI ")) {
        if (form.size == 0 || form.size > file.Size() - 8)
            Fail(path + ": the file is unfinished (its writer stopped before closing it) or cut " +
                 "short; 'zebavi repair " + path + "' mends it");
    }
    Fail(path + ": not an AVI file, or it cannot be opened" + (writable ? " for writing" : ""));
}

} // namespace

// Negative lengths count as 0. Palette changes add to the bytes and can be the largest, but are
// not frames: a frame of 100, a palette change of 20 and a frame of 300 give largest 300, bytes
// 420, frames 2.
VideoChunkTotals SumVideoChunks(const std::vector<ChunkInfo>& chunks) noexcept {
    VideoChunkTotals totals;
    for (const ChunkInfo& c : chunks) {
        const auto length = static_cast<std::uint64_t>(c.length < 0 ? 0 : c.length);
        totals.largest = length > totals.largest ? length : totals.largest;
        totals.bytes += length;
        if (c.kind != kKindPaletteChange) ++totals.frames;
    }
    return totals;
}

void AviReader::FileRecordCloser::operator()(AVIFILEREC* file) const noexcept {
    AVICLOSE(file);
}

AviReader::AviReader(const std::string& path, bool writable) : path_(path) {
    if (path == "-" && writable) Fail("standard input ('-') cannot be changed in place");
    opened_ = InputPath(path);
    RequireRegularFile(opened_);
    AVIFILEREC* const opened = AVIOPEN(opened_.c_str(), writable ? MMIO_READWRITE : MMIO_READ,
                                       &main_, static_cast<std::int32_t>(sizeof main_));
    if (opened == nullptr || opened == AVIOPEN_DELETED) FailToOpen(path, opened_, writable);
    // Held from here on, so that a stream refused below still closes the file record.
    file_.reset(opened);
    {
        const FileSource bytes(opened_);
        fileSize_ = bytes.Size();
        forms_ = ReadAviForms(bytes);
    }
    for (unsigned n = 0; n < kMaxStreams; ++n) {
        StreamDescription stream;
        stream.number = n;
        stream.header.resize(48);
        std::int32_t headerSize = 0, formatSize = 0, extraSize = 0;
        if (AVIGETSTREAMHEADER(file_.get(), static_cast<std::uint16_t>(n), stream.header.data(),
                               &headerSize, &formatSize, &extraSize) != AVI_READ_OK) {
            // A stream list without a format: described from its bytes.
            if (n >= forms_.streams.size() || forms_.streams[n].hasFormat ||
                forms_.streams[n].header.empty())
                break;
            stream.header = forms_.streams[n].header;
            stream.header.resize(std::min<std::size_t>(stream.header.size(), 48));
            stream.fields = DecodeStreamHeader(stream.header.data(), stream.header.size());
            stream.hasFormat = false;
            streams_.push_back(std::move(stream));
            continue;
        }
        if (headerSize < 0 || headerSize > 48 || formatSize < 0 || formatSize > kMaxFormatSize)
            Fail(path + ": stream " + std::to_string(n) + " has a damaged header");
        stream.header.resize(static_cast<std::size_t>(headerSize));
        stream.fields = DecodeStreamHeader(stream.header.data(), stream.header.size());
        stream.format.resize(static_cast<std::size_t>(formatSize));
        if (formatSize > 0 && AVIGETSTREAMFORMAT(file_.get(), static_cast<std::uint16_t>(n),
                                                 stream.format.data(), formatSize) != AVI_READ_OK)
            Fail(path + ": the format of stream " + std::to_string(n) + " cannot be read");
        stream.extraSize = extraSize;
        streams_.push_back(std::move(stream));
    }
}

// The number is ignored unless given is true. The returned reference points into streams_, which
// changes only in the constructor, so it lasts as long as the reader.
const StreamDescription& AviReader::StreamOfType(FOURCC type, bool given, unsigned number) const {
    const std::string typeName = FourCCText(type);
    if (given) {
        if (number >= streams_.size())
            Fail(path_ + ": there is no stream " + std::to_string(number) + " (the file has " +
                 std::to_string(streams_.size()) + ")");
        if (streams_[number].fields.fccType != type)
            Fail(path_ + ": stream " + std::to_string(number) + " is '" +
                 FourCCText(streams_[number].fields.fccType) + "', not '" + typeName + "'");
        return streams_[number];
    }
    for (const auto& stream : streams_)
        if (stream.fields.fccType == type) return stream;
    Fail(path_ + ": the file has no '" + typeName + "' stream");
}

// Any result other than AVI_READ_OK gives false, so the end of the stream and a failed lookup look
// the same to the caller.
bool AviReader::Chunk(unsigned stream, std::int32_t n, ChunkInfo* info) const {
    return AVIGETCHUNKINFO(file_.get(), static_cast<std::uint16_t>(stream), n, &info->length,
                           &info->flags, &info->kind) == AVI_READ_OK;
}

void AviReader::ReadChunk(unsigned stream, std::int32_t n, const ChunkInfo& info,
                          Bytes* data) const {
    if (info.length < 0 || info.length > kMaxChunkSize)
        Fail(path_ + ": chunk " + std::to_string(n) + " of stream " + std::to_string(stream) +
             " has an impossible size");
    if (!TryReadChunk(stream, n, info, data))
        Fail(path_ + ": chunk " + std::to_string(n) + " of stream " + std::to_string(stream) +
             " is damaged or cut short");
}

bool AviReader::TryReadChunk(unsigned stream, std::int32_t n, const ChunkInfo& info,
                             Bytes* data) const {
    // A size larger than the file cannot be read: refused before the buffer
    // is sized by it (an index entry of a few bytes could ask for 256 MiB).
    if (info.length < 0 || info.length > kMaxChunkSize || HasImpossibleSize(info)) return false;
    data->resize(static_cast<std::size_t>(info.length));
    return AVIGETCHUNK(file_.get(), static_cast<std::uint16_t>(stream), n, data->data(),
                       info.length) == AVI_READ_OK;
}

// Palette changes and other kinds are included, so an entry's index is the n that ReadChunk
// expects; dropping entries here would break that match.
std::vector<ChunkInfo> AviReader::Chunks(unsigned stream) const {
    std::vector<ChunkInfo> chunks;
    ChunkInfo info;
    for (std::int32_t n = 0; n >= 0 && Chunk(stream, n, &info); ++n)
        chunks.push_back(info);
    return chunks;
}

} // namespace zebavi::tool
