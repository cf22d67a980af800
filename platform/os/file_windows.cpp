// Files on Windows: CreateFileA, GetFileType, GetFileSizeEx, ReadFile and
// WriteFile at explicit offsets, CloseHandle, DeleteFileA.
//
// <windows.h> stays inside this file: it defines RGB, GetObject, DeleteObject,
// CreatePalette and more as macros, names the display services declare
// themselves.
#include "platform/os/file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "platform/os/file_faults.h"

namespace zebavi::os {

namespace {

// The most one ReadFile or WriteFile moves: its count is a DWORD.
constexpr std::size_t kMaxTransfer = 1u << 30;

HANDLE AsHandle(std::intptr_t native) noexcept {
    return reinterpret_cast<HANDLE>(native);
}

// An OVERLAPPED that names the offset of a transfer on a handle opened for
// synchronous access: the call still waits, but reads or writes there.
OVERLAPPED At(std::uint64_t offset) noexcept {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

// One ReadFile at offset: bytes read, 0 at the end of the file, -1 on failure.
std::int64_t ReadOnce(HANDLE handle, void* buffer, std::size_t count,
                      std::uint64_t offset) noexcept {
    OVERLAPPED where = At(offset);
    DWORD got = 0;
    if (ReadFile(handle, buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &got, &where))
        return got;
    // A read that starts at or beyond the end reports ERROR_HANDLE_EOF.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

} // namespace

bool File::Open(const char* name, Access access, bool create, std::uint64_t* size) noexcept {
    if (IsOpen() || name == nullptr) return false;
    if (FailsOnPurpose(FileCall::kOpen)) [[unlikely]] {
        error_ = ERROR_ACCESS_DENIED;
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const DWORD desired = access == Access::kRead    ? GENERIC_READ
                          : access == Access::kWrite ? GENERIC_WRITE
                                                     : GENERIC_READ | GENERIC_WRITE;
    // Other openers may read, write and delete meanwhile, as on POSIX systems.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The name goes to the ANSI entry point unchanged: it is read in the
    // system's ANSI code page, as by every narrow-character call of a host.
    HANDLE handle =
        CreateFileA(name, desired, share, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    systemCalls_ += 1;
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = static_cast<int>(GetLastError());
        if (error_ == 0) error_ = ERROR_OPEN_FAILED;
        return false;
    }
    // A pipe, a console or another device is refused: only a disk file has
    // a size and offsets.
    systemCalls_ += 2;
    LARGE_INTEGER length{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length)) {
        error_ = ERROR_BAD_FILE_TYPE;
        CloseHandle(handle);
        return false;
    }
    error_ = 0;
    native_ = reinterpret_cast<std::intptr_t>(handle);
    *size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool File::Close() noexcept {
    if (!IsOpen()) return true;
    HANDLE handle = AsHandle(native_);
    native_ = kNone;
    return CloseHandle(handle) != 0;
}

std::int64_t File::ReadAt(void* buffer, std::size_t count, std::uint64_t offset) noexcept {
    if (FailsOnPurpose(FileCall::kRead)) [[unlikely]] {
        SetLastError(ERROR_READ_FAULT);
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ++systemCalls_;
        const std::int64_t n =
            ReadOnce(AsHandle(native_), bytes + done, count - done, offset + done);
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t File::ReadScatter(const Piece* pieces, std::size_t count,
                               std::uint64_t offset) noexcept {
    // Windows has no scatter read for buffered files: one call per piece,
    // the next only once the one before is full. Callers take a short
    // transfer.
    if (FailsOnPurpose(FileCall::kScatterRead)) [[unlikely]] {
        SetLastError(ERROR_READ_FAULT);
        return -1;
    }
    std::int64_t done = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (pieces[i].size == 0) continue;
        ++systemCalls_;
        const std::int64_t n = ReadOnce(AsHandle(native_), pieces[i].data, pieces[i].size,
                                        offset + static_cast<std::uint64_t>(done));
        if (n < 0) return done > 0 ? done : -1;
        done += n;
        if (static_cast<std::size_t>(n) < pieces[i].size) break;
    }
    return done;
}

bool File::WriteAt(const void* buffer, std::size_t count, std::uint64_t offset) noexcept {
    const bool full = FailsOnPurpose(FileCall::kWrite);
    if (full) [[unlikely]] {
        // The disk full, on purpose: what lies inside the file needs no
        // room and is written, of what would extend it half fits.
        LARGE_INTEGER length{};
        const std::uint64_t size = GetFileSizeEx(AsHandle(native_), &length)
                                       ? static_cast<std::uint64_t>(length.QuadPart)
                                       : 0;
        count = FitsOnAFullDisk(count, offset, size);
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ++systemCalls_;
        OVERLAPPED where = At(offset + done);
        DWORD put = 0;
        if (!WriteFile(AsHandle(native_), bytes + done,
                       static_cast<DWORD>(std::min(count - done, kMaxTransfer)), &put, &where) ||
            put == 0)
            return false;
        done += put;
    }
    if (full) [[unlikely]] {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

bool RemoveFile(const char* name) noexcept {
    return name != nullptr && DeleteFileA(name) != 0;
}

} // namespace zebavi::os
