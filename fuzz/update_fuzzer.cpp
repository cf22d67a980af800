// Arbitrary bytes as an AVI file opened for reading and writing: the in-place
// updates of the main header, of each stream header and format, and
// AVIUPDATESOUND over the sound chunks the index names. Each call must leave
// the file position where it was; a sound chunk written must read back the
// same; everything must be released afterwards.
#include <cstring>
#include <map>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "fuzz_support.h"

using namespace zebavi;

namespace {

constexpr std::int32_t kCounts[] = {0, 1, 40, 56, 57, 256, -1};
constexpr std::uint16_t kStreams[] = {0, 1, 2, 3, 4, 65535};

std::int32_t Position(AVIFILEREC* file) {
    return mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR);
}

// Runs one update and checks that the file position survived it.
template <typename Update>
void Keeping(AVIFILEREC* file, Update update) {
    const std::int32_t before = Position(file);
    const std::int32_t r = update();
    fuzz::Require(r == AVI_WRITE_OK || r == AVI_WRITE_FAILED, "update: unexpected result");
    fuzz::Require(Position(file) == before, "update: file position not restored");
}

void Sounds(AVIFILEREC* file, const std::uint8_t* pattern) {
    for (std::uint16_t s = 0; s < 3; ++s) {
        std::map<std::uint16_t, std::uint16_t> occurrence; // per kind: the next n of its id
        for (std::int32_t n = 0; n < 64; ++n) {
            std::int32_t length = 0;
            std::uint16_t kind = 0;
            if (AVIGETCHUNKINFO(file, s, n, &length, nullptr, &kind) != AVI_READ_OK) break;
            const std::uint16_t k = occurrence[kind]++;
            const std::int32_t count = length < 0 ? 0 : (length > 256 ? 256 : length);
            const auto stream = static_cast<std::uint16_t>(s + 1);
            std::int32_t written = AVI_WRITE_FAILED;
            Keeping(file, [&] {
                written = AVIUPDATESOUND(file, k, stream, kind, pattern, count);
                return written;
            });
            if (written != AVI_WRITE_OK) continue;
            // The same search finds the same chunk, whose header the write
            // did not touch: it must read back what was written.
            std::uint8_t back[256];
            std::int32_t read = AVI_WRITE_FAILED;
            Keeping(file, [&] {
                read = AVIGETSOUND(file, k, stream, kind, back, count);
                return read;
            });
            fuzz::Require(read == AVI_WRITE_OK &&
                              std::memcmp(back, pattern, static_cast<std::size_t>(count)) == 0,
                          "AVIUPDATESOUND: the chunk does not read back what was written");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Holdings before = fuzz::Current();
    const char* path = fuzz::WriteScratchFile(data, size);
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path, MMIO_READWRITE, &header, sizeof header);
    if (file != nullptr) {
        std::uint8_t bytes[256];
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        for (std::int32_t count : kCounts)
            Keeping(file, [&] { return AVIUPDATEFILEHEADER(file, bytes, count); });
        for (std::uint16_t s : kStreams) {
            for (std::int32_t count : kCounts) {
                Keeping(file, [&] { return AVIUPDATESTREAMHEADER(file, s, bytes, count); });
                Keeping(file, [&] { return AVIUPDATESTREAMFORMAT(file, s, bytes, count); });
            }
        }
        Sounds(file, bytes);
        AVICLOSE(file);
    }
    fuzz::CheckReleased(before);
    return 0;
}
