#include "platform/display/dos_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/base/handle_table.h"
#include "platform/display/display_test_hooks.h"

namespace zebavi {

namespace {

struct OpenedFile {
    int descriptor = -1;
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
    if (length > OFS_MAXPATHNAME - 1) length = OFS_MAXPATHNAME - 1;
    std::memcpy(record->szPathName, path, length);
    record->szPathName[length] = '\0';
}

int OpenForReading(const char* path) noexcept {
    int descriptor;
    do {
        descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

} // namespace

HFILE OpenFile(const char* path, OFSTRUCT* record, unsigned style) noexcept {
    if (path == nullptr || record == nullptr) return HFILE_ERROR;
    RecordPath(record, path);
    if ((style & ~OF_EXIST) != OF_READ) {
        record->nErrCode = EINVAL;
        return HFILE_ERROR;
    }
    const int descriptor = OpenForReading(path);
    if (descriptor < 0) {
        record->nErrCode = static_cast<std::uint16_t>(errno);
        return HFILE_ERROR;
    }
    if (style & OF_EXIST) {
        ::close(descriptor);
        return 1;
    }
    const platform::Handle handle = Files().Insert(OpenedFile{descriptor});
    if (handle == 0) {
        ::close(descriptor);
        record->nErrCode = ENOMEM;
        return HFILE_ERROR;
    }
    return static_cast<HFILE>(handle); // the kind tag keeps the top bit clear
}

std::int32_t _llseek(HFILE file, std::int32_t offset, int origin) noexcept {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2 || file <= 0) return HFILE_ERROR;
    std::int32_t result = HFILE_ERROR;
    Files().With(static_cast<platform::Handle>(file), [&](OpenedFile& f) noexcept {
        const off_t old = ::lseek(f.descriptor, 0, SEEK_CUR);
        const off_t position = ::lseek(f.descriptor, offset, kWhence[origin]);
        if (position < 0) return;
        if (position > INT32_MAX) {
            ::lseek(f.descriptor, old, SEEK_SET); // not reachable by 32-bit offsets
            return;
        }
        result = static_cast<std::int32_t>(position);
    });
    return result;
}

std::uint16_t _lread(HFILE file, void* buffer, std::uint16_t count) noexcept {
    if (file <= 0 || (buffer == nullptr && count != 0)) return 0xFFFF;
    std::uint16_t result = 0xFFFF;
    Files().With(static_cast<platform::Handle>(file), [&](OpenedFile& f) noexcept {
        auto* bytes = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::read(f.descriptor, bytes + done, count - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return;
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        result = static_cast<std::uint16_t>(done);
    });
    return result;
}

HFILE _lclose(HFILE file) noexcept {
    if (file <= 0) return HFILE_ERROR;
    OpenedFile f;
    if (!Files().Erase(static_cast<platform::Handle>(file), &f)) return HFILE_ERROR;
    ::close(f.descriptor);
    return 0;
}

std::size_t OpenFileCount() noexcept {
    return Files().LiveCount();
}

} // namespace zebavi
