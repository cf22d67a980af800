// Faults a test asks for (file_test_hooks.h), as the two implementations of
// os::File consult them: one load and one branch, never taken, when no test
// has asked for one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/os/file_test_hooks.h"

namespace zebavi::os {

extern std::atomic<bool> g_fileFaultArmed;

// Counts the call and tells whether it is to fail; for FailsOnPurpose only.
bool FileFaultStrikes(FileCall call) noexcept;

// True when a test has made this call fail: it then returns as the system's
// failure would, without a system call.
inline bool FailsOnPurpose(FileCall call) noexcept {
    if (!g_fileFaultArmed.load(std::memory_order_acquire)) [[likely]]
        return false;
    return FileFaultStrikes(call);
}

// The bytes of a write of `count` at `offset` that a full disk takes, for a
// write that fails on purpose: those inside the file's `size`, and half of
// the rest.
inline std::size_t FitsOnAFullDisk(std::size_t count, std::uint64_t offset,
                                   std::uint64_t size) noexcept {
    const std::uint64_t inside = offset < size ? size - offset : 0;
    if (inside >= count) return count;
    const auto kept = static_cast<std::size_t>(inside);
    return kept + (count - kept) / 2;
}

} // namespace zebavi::os
