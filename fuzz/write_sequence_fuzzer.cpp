// Arbitrary sequences of writing calls, with form limits small enough that
// a few kilobytes reach later forms: the input picks the streams, their
// headers and formats, then chunks and records of any stream (created or
// not), kind and size. Every call must give one of its results; the file
// AVICLOSE leaves must open and give, stream by stream, every chunk that a
// call wrote with success, byte for byte and in order; everything must be
// released.
//
//   input byte  what it picks
//   0           form limits: the first form 4 KiB + 256 * b, later forms 3 KiB + 256 * b
//   1           streams to create, 0 to 3; then per stream a format size byte
//   then        per call: op (bit 0: a record), stream, kind, size (10 bits of two bytes)
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "avi/write_test_hooks.h"
#include "fuzz_support.h"

using namespace zebavi;

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Next() { return at < size ? data[at++] : 0; }
    bool More() const { return at < size; }
};

const std::uint8_t* Payload(std::size_t size, std::uint8_t seed) {
    static std::vector<std::uint8_t> bytes;
    bytes.resize(size + 256);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes.data() + seed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::uint8_t limits = in.Next();
    avi::SetFormLimitsForTests(4096 + 256u * limits, 3072 + 256u * limits);
    const fuzz::Holdings before = fuzz::Current();
    const char* path = fuzz::WriteScratchFile(nullptr, 0);
    MainAVIHeader header{};
    header.dwFlags = (limits & 1) ? AVIF_ISINTERLEAVED : 0;
    AVIFILEREC* file = AVIOPEN(path, MMIO_CREATE | MMIO_WRITE, &header, sizeof header);
    fuzz::Require(file != nullptr, "AVIOPEN could not create the file");
    const int streams = in.Next() % 4;
    for (int s = 0; s < streams; ++s) {
        AVIStreamHeader strh{};
        std::memcpy(&strh.fccType, s == 0 ? "vids" : "auds", 4);
        fuzz::Require(AVICREATESTREAM(file, &strh, sizeof strh) == s + 1, "AVICREATESTREAM");
        const std::uint8_t format = in.Next();
        fuzz::Require(AVIWRITESTREAMFORMAT(file, Payload(format, 1), format) == AVI_WRITE_OK,
                      "AVIWRITESTREAMFORMAT");
    }
    // What each reading-side stream (0 to 9) must give back: kind and bytes.
    std::map<int, std::vector<std::pair<std::uint16_t, std::string>>> expected;
    const auto note = [&](std::uint16_t stream, std::uint16_t kind, const std::uint8_t* bytes,
                          std::int32_t count) {
        if (stream >= 1 && stream <= 10)
            expected[stream - 1].emplace_back(kind, std::string(bytes, bytes + count));
    };
    for (int calls = 0; in.More() && calls < 400; ++calls) {
        const std::uint8_t op = in.Next();
        const auto stream = static_cast<std::uint16_t>(in.Next() % 12);
        const auto kind = static_cast<std::uint16_t>('0' + in.Next() % 4) | ('b' << 8);
        const std::int32_t count = in.Next() | ((in.Next() & 0x03) << 8); // fits any form
        const std::uint8_t* bytes = Payload(static_cast<std::size_t>(count), op);
        std::int32_t r;
        if (op & 1) {
            const auto stream2 = static_cast<std::uint16_t>(stream % 3 + 1);
            const std::int32_t count2 = count / 3;
            r = AVIWRITERECORD(file, stream, kind, bytes, count, stream2, kind, bytes, count2);
            if (r == AVI_WRITE_OK) {
                if (count != 0) note(stream, kind, bytes, count);
                if (count2 != 0) note(stream2, kind, bytes, count2);
            }
        } else {
            r = AVIWRITETOSTREAM(file, stream, kind, bytes, count);
            if (r == AVI_WRITE_OK) note(stream, kind, bytes, count);
        }
        fuzz::Require(r == AVI_WRITE_OK || (streams == 0 && r == AVI_WRITE_BADSTATE),
                      "a write within the limits failed");
    }
    fuzz::Require(AVICLOSE(file) == 0, "AVICLOSE");

    MainAVIHeader read{};
    AVIFILEREC* back = AVIOPEN(path, MMIO_READ, &read, sizeof read);
    fuzz::Require(back != nullptr || streams == 0, "the written file does not open");
    if (back != nullptr) {
        std::vector<std::uint8_t> buffer;
        for (const auto& [stream, chunks] : expected) {
            for (std::size_t n = 0; n < chunks.size(); ++n) {
                std::int32_t length = -1;
                std::uint16_t kind = 0;
                const auto s = static_cast<std::uint16_t>(stream);
                fuzz::Require(AVIGETCHUNKINFO(back, s, static_cast<std::int32_t>(n), &length,
                                              nullptr, &kind) == AVI_READ_OK,
                              "a chunk written is not in the index");
                fuzz::Require(kind == chunks[n].first &&
                                  length == static_cast<std::int32_t>(chunks[n].second.size()),
                              "a chunk's kind or length differs");
                buffer.resize(static_cast<std::size_t>(length));
                fuzz::Require(
                    AVIGETCHUNK(back, s, static_cast<std::int32_t>(n), buffer.data(), length) ==
                            AVI_READ_OK &&
                        (buffer.empty() ||
                         std::memcmp(buffer.data(), chunks[n].second.data(), buffer.size()) == 0),
                    "a chunk does not read back as written");
            }
            fuzz::Require(AVIGETCHUNKINFO(back, static_cast<std::uint16_t>(stream),
                                          static_cast<std::int32_t>(chunks.size()), nullptr,
                                          nullptr, nullptr) != AVI_READ_OK,
                          "a stream has more chunks than were written");
        }
        AVICLOSE(back);
    }
    avi::SetFormLimitsForTests(0, 0);
    fuzz::CheckReleased(before);
    return 0;
}
