/*
 * Collects what the library gives for an AVI file into named lanes of byte strings and compares
 * two such collections. ReadThroughLibrary opens and closes the file around ReadOpenFile, which
 * tries each stream number in turn and then the display chunks. A call that fails leaves its piece
 * out instead of reporting an error, so a gap shows up when MissingPiece walks the lanes of two
 * readings side by side.
 */
#include "support/library_reading.h"

#include <algorithm>

#include <zebavi40.h>

namespace zebavi::test {
namespace {

constexpr std::uint16_t kStreams = 10;
constexpr std::int32_t kMaxChunks = 2000;
constexpr std::int32_t kMaxRead = 1 << 20;
constexpr std::uint16_t kMaxDisplay = 32;

std::string Piece(const void* bytes, std::int32_t count) {
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

// The first failing info call ends the walk, while a chunk with an out-of-range length or
// unreadable data is skipped. A place in the lane can therefore be lower than the chunk number.
void ReadChunks(AVIFILEREC* file, std::uint16_t stream, std::vector<std::string>& lane) {
    for (std::int32_t n = 0; n < kMaxChunks; ++n) {
        std::int32_t length = 0;
        std::uint16_t kind = 0;
        if (AVIGETCHUNKINFO(file, stream, n, &length, nullptr, &kind) != AVI_READ_OK) return;
        if (length < 0 || length > kMaxRead) continue;
        std::string data(static_cast<std::size_t>(length), '\0');
        // The kind goes in front of the data, so chunks with equal bytes but different kinds do
        // not match. An empty chunk still gives a two-byte piece.
        if (AVIGETCHUNK(file, stream, n, data.data(), length) == AVI_READ_OK)
            lane.push_back(Piece(&kind, 2) + data);
    }
}

void ReadDescription(AVIFILEREC* file, std::uint16_t stream, LibraryReading& reading) {
    char header[48];
    std::int32_t headerSize = 0, formatSize = 0, extraSize = 0;
    if (AVIGETSTREAMHEADER(file, stream, header, &headerSize, &formatSize, &extraSize) !=
        AVI_READ_OK)
        return;
    const std::string name = "stream " + std::to_string(stream);
    // The clamp keeps the copy inside the 48-byte buffer whatever size was reported. This lane
    // exists only once the header was read, whereas ReadOpenFile creates a chunk lane for every
    // stream number.
    reading.lanes[name + " header"].push_back(Piece(header, std::clamp(headerSize, 0, 48)));
    std::string format(static_cast<std::size_t>(std::clamp(formatSize, 0, kMaxRead)), '\0');
    if (AVIGETSTREAMFORMAT(file, stream, format.data(), static_cast<std::int32_t>(format.size())) ==
        AVI_READ_OK)
        reading.lanes[name + " format"].push_back(format);
}

void ReadDisplayChunks(AVIFILEREC* file, std::vector<std::string>& lane) {
    for (std::uint16_t n = 0; n < kMaxDisplay; ++n) {
        std::int32_t size = 0;
        char type[4];
        if (AVIGETDISPCHUNKINFO(file, n, &size, type) != AVI_READ_OK) return;
        if (size < 0 || size > kMaxRead) continue;
        std::string data(static_cast<std::size_t>(size), '\0');
        if (AVIGETDISPCHUNK(file, n, data.data(), size) == AVI_READ_OK)
            lane.push_back(Piece(type, 4) + data);
    }
}

} // namespace

std::size_t LibraryReading::Pieces() const {
    std::size_t count = 0;
    for (const auto& [name, lane] : lanes)
        count += lane.size();
    return count;
}

LibraryReading ReadThroughLibrary(const std::string& path) {
    LibraryReading reading;
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    // Both values mean that there is no file to read or close; opened then stays false.
    if (file == nullptr || file == AVIOPEN_DELETED) return reading;
    reading = ReadOpenFile(file);
    AVICLOSE(file);
    return reading;
}

LibraryReading ReadOpenFile(AVIFILEREC* file) {
    LibraryReading reading;
    reading.opened = true;
    for (std::uint16_t s = 0; s < kStreams; ++s) {
        ReadChunks(file, s, reading.lanes["stream " + std::to_string(s) + " chunks"]);
        ReadDescription(file, s, reading);
    }
    ReadDisplayChunks(file, reading.lanes["display"]);
    return reading;
}

// Matches greedily: at moves forward only, so order and repeats count. With A, B, C in after, a
// lane A, C is found whole, but C, A reports piece 1, counted from zero. Lanes that only after has
// are ignored.
std::string MissingPiece(const LibraryReading& before, const LibraryReading& after) {
    for (const auto& [name, lane] : before.lanes) {
        const auto found = after.lanes.find(name);
        const std::vector<std::string> none;
        const std::vector<std::string>& other = found == after.lanes.end() ? none : found->second;
        std::size_t at = 0;
        for (std::size_t i = 0; i < lane.size(); ++i) {
            while (at < other.size() && other[at] != lane[i])
                ++at;
            if (at == other.size()) return name + ", piece " + std::to_string(i);
            ++at;
        }
    }
    return "";
}

} // namespace zebavi::test
