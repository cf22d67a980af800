// The faults of file_test_hooks.h, shared by both implementations of os::File.
#include "platform/os/file_faults.h"

namespace zebavi::os {

// Keeps the one fault a test has set: FileSetFailAfter stores its kind, its number of successes
// and its persistence and raises this flag last, FailsOnPurpose reads the flag first, and
// FileFaultStrikes then counts the call and decides whether it fails.
std::atomic<bool> g_fileFaultArmed{false};

namespace {

// Written by the test before g_fileFaultArmed is set, read after it.
std::atomic<FileCall> g_call{FileCall::kOpen};
std::atomic<std::uint64_t> g_successes{0};
std::atomic<bool> g_persistent{false};
std::atomic<std::uint64_t> g_calls{0};
std::atomic<std::uint64_t> g_failed{0};

} // namespace

bool FileFaultStrikes(FileCall call) noexcept {
    if (call != g_call.load(std::memory_order_relaxed)) return false;
    const std::uint64_t index = g_calls.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t successes = g_successes.load(std::memory_order_relaxed);
    // With 2 successes, the calls with index 0 and 1 go through and index 2 fails; index 3 goes
    // through again unless the fault is persistent.
    const bool fails =
        g_persistent.load(std::memory_order_relaxed) ? index >= successes : index == successes;
    if (fails) g_failed.fetch_add(1, std::memory_order_relaxed);
    return fails;
}

void FileSetFailAfter(FileCall call, long successes, bool persistent) noexcept {
    g_fileFaultArmed.store(false, std::memory_order_release);
    if (successes < 0) return; // the counts stay, for FileFaultsSoFar
    g_calls.store(0, std::memory_order_relaxed);
    g_failed.store(0, std::memory_order_relaxed);
    g_call.store(call, std::memory_order_relaxed);
    g_successes.store(static_cast<std::uint64_t>(successes), std::memory_order_relaxed);
    g_persistent.store(persistent, std::memory_order_relaxed);
    // This release store pairs with the acquire load in FailsOnPurpose: a thread that reads true
    // also sees the relaxed stores above.
    g_fileFaultArmed.store(true, std::memory_order_release);
}

FileFaultCounts FileFaultsSoFar() noexcept {
    return {g_calls.load(std::memory_order_relaxed), g_failed.load(std::memory_order_relaxed)};
}

} // namespace zebavi::os
