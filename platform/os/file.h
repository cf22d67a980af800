// Files of the host system: the one place where the library meets the
// operating system's file calls. One implementation per system, chosen at
// build time (file_posix.cpp, file_windows.cpp); nothing above this layer
// names a system call.
//
// A file is read and written at explicit offsets only: the RIFF services and
// the display services keep their own positions. Offsets are 64-bit
// whatever the system, so a file of any size can be read.
//
// Tests can make an open, a read, a scatter read or a write fail as the
// system would (file_test_hooks.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zebavi::os {

enum class Access : std::uint8_t { kRead, kWrite, kReadWrite };

class File {
  public:
    File() noexcept = default;
    ~File() { (void)Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept
        : native_(other.native_), systemCalls_(other.systemCalls_), error_(other.error_) {
        other.native_ = kNone;
    }
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            (void)Close();
            native_ = other.native_;
            systemCalls_ = other.systemCalls_;
            error_ = other.error_;
            other.native_ = kNone;
        }
        return *this;
    }

    // Opens the file `name`, a string as the host gave it (on Windows in the
    // ANSI code page, as the system's own narrow-character calls take it).
    // With `create` the file is made, or emptied when it exists. Only a
    // regular file is kept: a FIFO, a socket or a device is refused, without
    // waiting for the other end of a FIFO. False when the file cannot be
    // opened; otherwise *size is its size in bytes.
    [[nodiscard]] bool Open(const char* name, Access access, bool create,
                            std::uint64_t* size) noexcept;

    // Closes the file; false when the system reports a failure (such as a
    // write it could not complete). A file that is not open closes at once.
    bool Close() noexcept;

    [[nodiscard]] bool IsOpen() const noexcept { return native_ != kNone; }

    // Reads count bytes at offset, as many calls as it takes; fewer only at
    // the end of the file. -1 on failure.
    [[nodiscard]] std::int64_t ReadAt(void* buffer, std::size_t count,
                                      std::uint64_t offset) noexcept;

    // One read at offset into several buffers, each filled before the next
    // (a chunk header, its data in the host's buffer, the bytes after it in a
    // window): a single system call where the system has one. May move fewer
    // bytes than asked for; 0 at the end of the file, -1 on failure.
    struct Piece {
        void* data;
        std::size_t size;
    };
    static constexpr std::size_t kMaxPieces = 3;
    [[nodiscard]] std::int64_t ReadScatter(const Piece* pieces, std::size_t count,
                                           std::uint64_t offset) noexcept;

    // Writes count bytes at offset, as many calls as it takes. False on failure.
    [[nodiscard]] bool WriteAt(const void* buffer, std::size_t count,
                               std::uint64_t offset) noexcept;

    // The system's code for why the last Open failed (errno, or the Windows
    // error code); not 0 after a failed Open.
    [[nodiscard]] int LastError() const noexcept { return error_; }

    // System calls made for this file so far (opening included), for tests.
    [[nodiscard]] std::uint64_t SystemCalls() const noexcept { return systemCalls_; }

  private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t native_ = kNone; // a descriptor, or a system handle
    std::uint64_t systemCalls_ = 0;
    int error_ = 0;
};

// Deletes the file `name`; false when it could not be deleted.
bool RemoveFile(const char* name) noexcept;

} // namespace zebavi::os
