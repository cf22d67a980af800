/*
 * Serves read-only files through handles, keeping each file's size and position beside its
 * descriptor in one table. OpenFile inserts the record, _llseek changes only the stored position,
 * _lread reads at that position and advances it, and _lclose takes the record out. The 1 that an
 * OF_EXIST open returns is a plain yes, not a handle for the other calls.
 */
#include "platform/display/dos_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/handle_table.h"
#include "platform/display/display_test_hooks.h"
#include "platform/os/file.h"

namespace zebavi {

namespace {

// An open file and its position: the system file is read at offsets.
struct OpenedFile {
    os::File file;
    std::uint64_t size = 0;
    std::int64_t position = 0;
};

platform::HandleTable<OpenedFile>& Files() {
    static platform::HandleTable<OpenedFile> table(platform::kKindFile);
    return table;
}

void RecordPath(OFSTRUCT* record, const char* path) noexcept {
    record->cBytes = static_cast<std::uint8_t>(sizeof(OFSTRUCT));
    record->fFixedDisk = 1;
    record->nErrCode = 0;
    std::size_t length = std::strlen(path);
    // A 200-character path is recorded as its first 127 characters with the terminator at index
    // 127; the open itself still uses the full path.
    if (length > OFS_MAXPATHNAME - 1) length = OFS_MAXPATHNAME - 1;
    std::memcpy(record->szPathName, path, length);
    record->szPathName[length] = '\0';
}

} // namespace

HFILE OpenFile(const char* path, OFSTRUCT* record, unsigned style) noexcept {
    if (path == nullptr || record == nullptr) return HFILE_ERROR;
    RecordPath(record, path);
    // With OF_EXIST masked off nothing may remain: 0x4000 passes, 0x4001 fails with EINVAL before
    // any file is opened.
    if ((style & ~OF_EXIST) != OF_READ) {
        record->nErrCode = EINVAL;
        return HFILE_ERROR;
    }
    OpenedFile opened;
    if (!opened.file.Open(path, os::Access::kRead, false, &opened.size)) {
        record->nErrCode = static_cast<std::uint16_t>(opened.file.LastError());
        return HFILE_ERROR;
    }
    if (style & OF_EXIST) return 1; // closed as `opened` ends
    const platform::Handle handle = Files().Insert(std::move(opened));
    if (handle == 0) {
        record->nErrCode = ENOMEM;
        return HFILE_ERROR;
    }
    return static_cast<HFILE>(handle); // the kind tag keeps the top bit clear
}

std::int32_t _llseek(HFILE file, std::int32_t offset, int origin) noexcept {
    if (origin < 0 || origin > 2 || file <= 0) return HFILE_ERROR;
    std::int32_t result = HFILE_ERROR;
    Files().With(static_cast<platform::Handle>(file), [&](OpenedFile& f) noexcept {
        // The sum is made in 64 bits so it cannot wrap. From the end of a 3,000,000,000-byte file,
        // offset -2,000,000,000 gives 1,000,000,000, while offset -100 exceeds INT32_MAX and
        // leaves the position unchanged. The end is the size taken at open, and positions beyond
        // it are accepted.
        const std::int64_t base = origin == 0   ? 0
                                  : origin == 1 ? f.position
                                                : static_cast<std::int64_t>(f.size);
        const std::int64_t position = base + offset;
        // Nothing before the start; nothing that 32-bit offsets cannot name.
        if (position < 0 || position > INT32_MAX) return;
        f.position = position;
        result = static_cast<std::int32_t>(position);
    });
    return result;
}

std::uint16_t _lread(HFILE file, void* buffer, std::uint16_t count) noexcept {
    if (file <= 0 || (buffer == nullptr && count != 0)) return 0xFFFF;
    std::uint16_t result = 0xFFFF;
    Files().With(static_cast<platform::Handle>(file), [&](OpenedFile& f) noexcept {
        const std::int64_t got =
            f.file.ReadAt(buffer, count, static_cast<std::uint64_t>(f.position));
        // A failed read leaves the position where it was, so the same read can be tried again.
        if (got < 0) return;
        f.position += got;
        result = static_cast<std::uint16_t>(got);
    });
    return result;
}

HFILE _lclose(HFILE file) noexcept {
    if (file <= 0) return HFILE_ERROR;
    OpenedFile f;
    // Once the record is out of the table, a second close of the same handle returns HFILE_ERROR.
    if (!Files().Erase(static_cast<platform::Handle>(file), &f)) return HFILE_ERROR;
    (void)f.file.Close();
    return 0;
}

std::size_t OpenFileCount() noexcept {
    return Files().LiveCount();
}

} // namespace zebavi
