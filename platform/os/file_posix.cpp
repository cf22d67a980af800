// Files on POSIX systems: open, fstat, pread, preadv, pwrite, close, unlink.
#include "platform/os/file.h"

#include "platform/os/file_faults.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zebavi::os {

namespace {

// A descriptor with O_NONBLOCK cleared, once it is known to be a regular file.
bool MakeBlocking(int descriptor) noexcept {
    const int flags = ::fcntl(descriptor, F_GETFL);
    // Just the one bit is cleared, so the other status flags stay as F_GETFL reported them.
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

// The checks run on the open descriptor, not on the name, so the file examined is the one that is
// kept. native_ is set only after they have passed; a failed Open leaves the object closed.
bool File::Open(const char* name, Access access, bool create, std::uint64_t* size) noexcept {
    if (IsOpen() || name == nullptr) return false;
    if (FailsOnPurpose(FileCall::kOpen)) [[unlikely]] {
        error_ = errno = EACCES;
        return false;
    }
    int mode = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
    if (create) mode |= O_CREAT | O_TRUNC;
    // Without O_NONBLOCK, opening a FIFO waits for its other end.
    int descriptor;
    do {
        // O_CLOEXEC keeps the descriptor out of programs the host starts with exec; 0666 is
        // narrowed by the process's umask.
        descriptor = ::open(name, mode | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (descriptor < 0 && errno == EINTR);
    systemCalls_ += 1;
    if (descriptor < 0) {
        error_ = errno;
        return false;
    }
    struct stat status {};
    systemCalls_ += 1;
    const bool stated = ::fstat(descriptor, &status) == 0;
    const bool regular = stated && S_ISREG(status.st_mode);
    if (!regular || !MakeBlocking(descriptor)) {
        // Saved before the close below, which may change errno.
        error_ = stated && !regular ? ENXIO : errno; // a FIFO, socket or device: ENXIO
        ::close(descriptor);
        return false;
    }
    error_ = 0;
    native_ = descriptor;
    *size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool File::Close() noexcept {
    if (!IsOpen()) return true;
    const int descriptor = static_cast<int>(native_);
    // Cleared before the system call, so the object counts as closed even when close reports a
    // failure.
    native_ = kNone;
    // Linux closes the descriptor even when close reports EINTR: never retry.
    return ::close(descriptor) == 0;
}

// A short pread is not yet the end of the file; only a return of 0 is. With count 100 and 60 bytes
// left, the first call may give 60, the second gives 0, and the result is 60. After an error the
// result is -1, even if earlier calls already filled part of the buffer.
std::int64_t File::ReadAt(void* buffer, std::size_t count, std::uint64_t offset) noexcept {
    if (FailsOnPurpose(FileCall::kRead)) [[unlikely]] {
        errno = EIO;
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ++systemCalls_;
        const ssize_t n = ::pread(static_cast<int>(native_), bytes + done, count - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t File::ReadScatter(const Piece* pieces, std::size_t count,
                               std::uint64_t offset) noexcept {
    iovec parts[kMaxPieces];
    // Checked before the loop below, which would otherwise write past the end of parts.
    if (count > kMaxPieces) return -1;
    if (FailsOnPurpose(FileCall::kScatterRead)) [[unlikely]] {
        errno = EIO;
        return -1;
    }
    for (std::size_t i = 0; i < count; ++i)
        parts[i] = {pieces[i].data, pieces[i].size};
    ssize_t n;
    do {
        ++systemCalls_;
        n = ::preadv(static_cast<int>(native_), parts, static_cast<int>(count),
                     static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    // A short count goes back to the caller as it is; only an interrupted call is repeated.
    return n;
}

bool File::WriteAt(const void* buffer, std::size_t count, std::uint64_t offset) noexcept {
    // Asked once per WriteAt, not once per pwrite. A fault does not return here, because part of
    // the data must still reach the file.
    const bool full = FailsOnPurpose(FileCall::kWrite);
    if (full) [[unlikely]] {
        // The disk full, on purpose: what lies inside the file needs no
        // room and is written, of what would extend it half fits.
        struct stat status {};
        const std::uint64_t size = ::fstat(static_cast<int>(native_), &status) == 0
                                       ? static_cast<std::uint64_t>(status.st_size)
                                       : 0;
        // For example, 30 bytes at offset 90 of a 100-byte file: 10 lie inside, half of the other
        // 20 fit, so 20 are written before the call fails.
        count = FitsOnAFullDisk(count, offset, size);
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ++systemCalls_;
        const ssize_t n = ::pwrite(static_cast<int>(native_), bytes + done, count - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without this, a pwrite that moves nothing would keep the loop running forever.
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    if (full) [[unlikely]] {
        errno = ENOSPC;
        return false;
    }
    return true;
}

bool RemoveFile(const char* name) noexcept {
    // On POSIX systems unlink removes the name; a file that is still open stays usable until its
    // last descriptor is closed.
    return name != nullptr && ::unlink(name) == 0;
}

} // namespace zebavi::os
