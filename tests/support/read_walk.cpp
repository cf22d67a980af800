/*
 * Opens an AVI file through the exported functions, reads back what they offer and looks the
 * pieces up in the raw bytes of the same file. Walker makes the calls and counts successes in a
 * ReadWalk; FileBytes answers whether some chunk with a given id holds the bytes returned. Stream
 * descriptions come first, because their count decides which streams the chunk pass tries. Refused
 * or short reads are accepted; unexpected results, bad sizes and bytes the file does not hold
 * count as faults.
 */
#include "support/read_walk.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <zebavi40.h>

#include "platform/base/byte_order.h"

namespace zebavi::test {

namespace {

// Caps that keep one walk short whatever the file claims.
constexpr int kMaxStreams = 20;
// One budget for all streams together, so later streams may get no calls.
constexpr long kMaxChunkCalls = 2000;
constexpr int kMaxDisplayChunks = 32;
constexpr std::int32_t kMaxRead = 1 << 20;

class FileBytes {
  public:
    FileBytes(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // True when some chunk header with the id `id` at p has `data` at p + 8 +
    // skip, and a declared size of at least `minSize`.
    bool HasChunkData(std::uint32_t id, std::size_t skip, const std::uint8_t* data,
                      std::size_t count, std::uint32_t minSize = 0) const {
        // Tested in this order so that neither unsigned subtraction wraps. With size 20, skip 4
        // and count 8, last is 0: only a header at the very start has room.
        if (size_ < 8 + skip || count > size_ - 8 - skip) return false;
        const std::size_t last = size_ - 8 - skip - count; // the last header position
        for (std::size_t p : Positions(id)) {
            if (p > last) break;
            // An empty read matches on id and declared size alone, and memcmp is not handed the
            // null pointer an empty vector may give.
            if (GetLE32(bytes_ + p + 4) >= minSize &&
                (count == 0 || std::memcmp(bytes_ + p + 8 + skip, data, count) == 0))
                return true;
        }
        return false;
    }

  private:
    // Every position of the four bytes of `id` in the file, in order; found
    // in one pass the first time the id is asked for.
    const std::vector<std::size_t>& Positions(std::uint32_t id) const {
        // An id without a match keeps its empty list, so it is not searched for again. Map nodes
        // do not move, so the returned reference survives later insertions.
        auto [it, added] = positions_.try_emplace(id);
        if (added && size_ >= 4) {
            const auto first = static_cast<std::uint8_t>(id);
            // One past the last position with four bytes left, so GetLE32 stays inside the file.
            const std::uint8_t* end = bytes_ + size_ - 3;
            for (const std::uint8_t* p = bytes_; p < end; ++p) {
                p = static_cast<const std::uint8_t*>(std::memchr(p, first, end - p));
                if (p == nullptr) break;
                if (GetLE32(p) == id) it->second.push_back(static_cast<std::size_t>(p - bytes_));
            }
        }
        return it->second;
    }

    const std::uint8_t* bytes_;
    std::size_t size_;
    mutable std::map<std::uint32_t, std::vector<std::size_t>> positions_;
};

constexpr std::uint32_t Id(const char* c) {
    return AVI_FOURCC(c[0], c[1], c[2], c[3]);
}

// "%2.2ld" cut to two characters, as the reading side names a stream.
std::uint16_t Prefix(std::uint16_t stream) {
    // Stream 3 gives 03; stream 100 is cut to 10 and so shares its ids with stream 10.
    while (stream >= 100)
        stream /= 10;
    return AVI_KIND('0' + stream / 10, '0' + stream % 10);
}

struct Walker {
    AVIFILEREC* file;
    FileBytes bytes;
    ReadWalk& out;
    std::int32_t maxRead; // a count beyond the end of the file reads short whatever it is

    void Fail(const std::string& what) {
        if (out.fault.empty()) out.fault = what;
    }

    void StreamDescriptions() {
        for (int s = 0; s < kMaxStreams; ++s) {
            std::uint8_t header[48];
            // A header size the call leaves unset stays negative and fails the range check below.
            std::int32_t headerSize = -7, formatSize = -7, extraSize = -7;
            const std::int32_t r = AVIGETSTREAMHEADER(file, static_cast<std::uint16_t>(s), header,
                                                      &headerSize, &formatSize, &extraSize);
            if (r != AVI_READ_OK) {
                if (r != AVI_READ_NOTFOUND) Fail("AVIGETSTREAMHEADER: result " + std::to_string(r));
                break;
            }
            ++out.streams;
            // The range is checked first because the size then becomes an unsigned length for a
            // comparison over the 48-byte buffer.
            if (headerSize < 0 || headerSize > 48)
                Fail("AVIGETSTREAMHEADER: header size");
            else if (!bytes.HasChunkData(Id("strh"), 0, header, headerSize))
                Fail("AVIGETSTREAMHEADER: header not in the file");
            ReadDescription(s, "strf", formatSize, AVIGETSTREAMFORMAT);
            if (extraSize != 0) ReadDescription(s, "strd", extraSize, AVIGETSTREAMDATA);
        }
    }

    template <typename Reader>
    void ReadDescription(int s, const char* id, std::int32_t size, Reader reader) {
        // The size comes from a file that may be damaged, so a negative one asks for 0 bytes and a
        // huge one for maxRead.
        const std::int32_t count = std::clamp<std::int32_t>(size, 0, maxRead);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
        const std::int32_t r = reader(file, static_cast<std::uint16_t>(s), buffer.data(), count);
        if (r == AVI_READ_OK) {
            if (!bytes.HasChunkData(Id(id), 0, buffer.data(), buffer.size()))
                Fail(std::string(id) + " read back is not in the file");
        } else if (r != AVI_READ_SHORT && r != AVI_READ_NOTFOUND) {
            Fail(std::string(id) + ": result " + std::to_string(r));
        }
    }

    void Chunks() {
        long calls = 0;
        std::vector<std::uint16_t> streams;
        // Goes one stream beyond those found, and at least through 0 to 2, so that chunks without
        // a stream list are tried too: 5 found streams give 0 to 5.
        for (int s = 0; s < std::max(out.streams, 2) + 1 && s < kMaxStreams; ++s)
            streams.push_back(static_cast<std::uint16_t>(s));
        streams.push_back(100);
        for (std::uint16_t s : streams) {
            std::map<std::uint16_t, std::uint16_t> occurrences; // kind -> next n
            for (std::int32_t n = 0; calls < kMaxChunkCalls; ++n, ++calls) {
                std::int32_t length = -7;
                std::uint32_t flags = 0;
                std::uint16_t kind = 0;
                if (AVIGETCHUNKINFO(file, s, n, &length, &flags, &kind) != AVI_READ_OK) break;
                const std::uint16_t prefix = Prefix(s);
                // Prefix in the low half, kind in the high half: the id as GetLE32 reads it from
                // the file.
                const std::uint32_t id = prefix | (static_cast<std::uint32_t>(kind) << 16);
                const std::int32_t count = std::clamp<std::int32_t>(length, 0, maxRead);
                std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
                const std::int32_t r = AVIGETCHUNK(file, s, n, buffer.data(), count);
                if (r == AVI_READ_OK) {
                    ++out.chunks;
                    if (!bytes.HasChunkData(id, 0, buffer.data(), buffer.size()))
                        Fail("AVIGETCHUNK: data not at a chunk of its id");
                } else if (r != AVI_READ_SHORT && r != AVI_READ_NOTFOUND) {
                    Fail("AVIGETCHUNK: result " + std::to_string(r));
                }
                // AVIGETSOUND gets a number counted per kind, not the n of the whole stream: in
                // db, pc, db the last has n 2 but sound number 1. A chunk whose read came back
                // short is tried as well.
                if (s < 10) Sound(s, kind, occurrences[kind]++, id, count);
            }
        }
    }

    void Sound(std::uint16_t s, std::uint16_t kind, std::uint16_t n, std::uint32_t id,
               std::int32_t count) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
        // Streams are passed counted from 1 here, while AVIGETCHUNK gets s itself.
        const std::int32_t r =
            AVIGETSOUND(file, n, static_cast<std::uint16_t>(s + 1), kind, buffer.data(), count);
        if (r == AVI_WRITE_OK) {
            ++out.sounds;
            if (!bytes.HasChunkData(id, 0, buffer.data(), buffer.size(),
                                    static_cast<std::uint32_t>(count)))
                Fail("AVIGETSOUND: data not at a chunk of its id and size");
        } else if (r != AVI_WRITE_FAILED) {
            Fail("AVIGETSOUND: result " + std::to_string(r));
        }
    }

    void DisplayChunks() {
        for (int n = 0; n < kMaxDisplayChunks; ++n) {
            std::int32_t size = -7;
            std::uint8_t type[4] = {};
            if (AVIGETDISPCHUNKINFO(file, static_cast<std::uint16_t>(n), &size, type) != 1) break;
            if (size < 0) {
                Fail("AVIGETDISPCHUNKINFO: negative size");
                break;
            }
            if (!bytes.HasChunkData(Id("DISP"), 0, type, 4))
                Fail("AVIGETDISPCHUNKINFO: type not in the file");
            const std::int32_t count = std::min(size, maxRead);
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
            if (AVIGETDISPCHUNK(file, static_cast<std::uint16_t>(n), buffer.data(), count) == 1) {
                ++out.displayChunks;
                // Skips the four type bytes that open the chunk's data.
                if (!bytes.HasChunkData(Id("DISP"), 4, buffer.data(), buffer.size()))
                    Fail("AVIGETDISPCHUNK: data not in the file");
            }
        }
    }
};

} // namespace

// The bytes have to be the content of the file at path, or correct reads would be reported as
// faults.
ReadWalk WalkFile(const char* path, const std::uint8_t* bytes, std::size_t size) {
    ReadWalk out;
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path, MMIO_READ, &header, sizeof header);
    if (file == nullptr) return out;
    out.opened = true;
    // One byte more than the file holds is enough to ask past its end: a 300-byte file gives 301.
    // The cap also makes the cast fit.
    const auto maxRead = static_cast<std::int32_t>(std::min<std::size_t>(size + 1, kMaxRead));
    Walker walker{file, FileBytes(bytes, size), out, maxRead};
    walker.StreamDescriptions();
    walker.Chunks();
    walker.DisplayChunks();
    AVICLOSE(file);
    return out;
}

} // namespace zebavi::test
