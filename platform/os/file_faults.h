// Faults a test asks for (file_test_hooks.h), as the two implementations of
// os::File consult them: one load and one branch, never taken, when no test
// has asked for one.
#pragma once

#include <atomic>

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

} // namespace zebavi::os
