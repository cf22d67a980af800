// Hooks into the RIFF chunk services for tests: system calls made and handles
// open. Not installed: hosts have no use for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/riff/mmio.h"

namespace zebavi {

// System calls (read, write, lseek, pread, pwrite) made on the handle so far.
[[nodiscard]] std::uint64_t mmioSystemCallCount(HMMIO file) noexcept;
// Open handles, for leak checks.
[[nodiscard]] std::size_t mmioOpenCount() noexcept;

} // namespace zebavi
