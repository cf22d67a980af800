// Hooks into the system's files for tests: calls that fail on purpose, as
// the system itself fails them. Not installed: hosts have no use for them.
#pragma once

#include <cstdint>

#include "platform/os/file.h"

namespace zebavi::os {

// The calls of os::File a fault can strike.
enum class FileCall : std::uint8_t {
    kOpen,        // Open: refused (EACCES; ERROR_ACCESS_DENIED)
    kRead,        // ReadAt: an I/O error (EIO; ERROR_READ_FAULT)
    kScatterRead, // ReadScatter: an I/O error, nothing read
    kWrite,       // WriteAt: the disk full (ENOSPC; ERROR_DISK_FULL), after the bytes
                  // inside the file and half of those that would extend it
};

// Lets the next `successes` calls of `call`, on any file, go to the system
// and fails the one after them; with `persistent`, every one after that
// too. Calls of the other kinds are left alone. A new fault replaces the
// one before; a negative `successes` ends it and keeps its counts.
void FileSetFailAfter(FileCall call, long successes, bool persistent) noexcept;

// Since the last FileSetFailAfter that set a fault: the calls of its kind
// made while it was set, and how many of them failed on purpose.
struct FileFaultCounts {
    std::uint64_t calls = 0;
    std::uint64_t failed = 0;
};
[[nodiscard]] FileFaultCounts FileFaultsSoFar() noexcept;

} // namespace zebavi::os
