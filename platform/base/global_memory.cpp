/*
 * Keeps heap blocks behind checked handles, with a lock count that decides whether a resize may
 * move them. The handle table holds only a record pointing to separately allocated bytes, so an
 * address from a lock stays good after the table's mutex is released. Allocation, and growth past
 * the capacity, first consult a shared countdown that tests set to force failures.
 */
#include "platform/base/global_memory.h"
#include "platform/base/memory_test_hooks.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/base/handle_table.h"

namespace zebavi {

namespace {

// size is what the caller asked for, at most capacity; while locks is above 0 no resize changes
// data.
struct Block {
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    std::size_t capacity = 0;
    unsigned locks = 0;
};

platform::HandleTable<Block>& Blocks() {
    static platform::HandleTable<Block> table(platform::kKindGlobalMemory);
    return table;
}

std::atomic<long> g_failAfter{-1};
std::atomic<bool> g_failOnce{false};
std::atomic<std::size_t> g_failures{0};

// False when a test has asked for this allocation to fail.
bool AllocationAllowed() noexcept {
    long left = g_failAfter.load(std::memory_order_relaxed);
    // A failed exchange reloads left, so the loop decides again on the current value. From 2 with
    // one failure asked for, two calls succeed, the third fails and stores -1, and later ones
    // succeed.
    while (left >= 0) {
        // A failure asked for once ends the test's request.
        if (left == 0 && (!g_failOnce.load(std::memory_order_relaxed) ||
                          g_failAfter.compare_exchange_weak(left, -1, std::memory_order_relaxed))) {
            g_failures.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        if (left > 0 &&
            g_failAfter.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    }
    return true;
}

} // namespace

HGLOBAL GlobalAlloc(unsigned flags, std::uint32_t size) noexcept {
    if (!AllocationAllowed()) return 0;
    // malloc(0) may return null, which would read as no memory.
    const std::size_t capacity = size == 0 ? 1 : size;
    auto* data = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? std::calloc(capacity, 1)
                                                                     : std::malloc(capacity));
    if (data == nullptr) return 0;
    HGLOBAL handle = Blocks().Insert(Block{data, size, capacity, 0});
    if (handle == 0) std::free(data);
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::uint32_t size, unsigned flags) noexcept {
    bool ok = false;
    const bool zero = (flags & GMEM_ZEROINIT) != 0;
    Blocks().With(block, [&](Block& b) noexcept {
        // Fits without moving, so a locked block may do this too: one grown to 1000 bytes has 1500
        // and reaches 1500 in place.
        if (size <= b.capacity) {
            // Bytes past size may be unset or left from before a shrink, so they are cleared as
            // they come into use.
            if (zero && size > b.size) std::memset(b.data + b.size, 0, size - b.size);
            b.size = size;
            ok = true;
            return;
        }
        // Locks are tested first, so a refused locked block does not use up the countdown.
        if (b.locks != 0 || !AllocationAllowed()) return;
        // Half again as much as asked, so that growth in fixed steps stays cheap.
        const std::size_t capacity = std::size_t{size} + std::size_t{size} / 2;
        auto* data = static_cast<unsigned char*>(std::realloc(b.data, capacity));
        if (data == nullptr) return;
        if (zero) std::memset(data + b.size, 0, size - b.size);
        b.data = data;
        b.size = size;
        b.capacity = capacity;
        ok = true;
    });
    return ok ? block : 0;
}

void* GlobalLock(HGLOBAL block) noexcept {
    void* address = nullptr;
    Blocks().With(block, [&](Block& b) noexcept {
        ++b.locks;
        address = b.data;
    });
    return address;
}

bool GlobalUnlock(HGLOBAL block) noexcept {
    bool stillLocked = false;
    Blocks().With(block, [&](Block& b) noexcept {
        // An extra unlock stays at 0; wrapping would leave the block looking locked.
        if (b.locks != 0) --b.locks;
        stillLocked = b.locks != 0;
    });
    return stillLocked;
}

HGLOBAL GlobalFree(HGLOBAL block) noexcept {
    Block b;
    if (!Blocks().Erase(block, &b)) return block;
    std::free(b.data);
    return 0;
}

std::uint32_t GlobalSize(HGLOBAL block) noexcept {
    std::uint32_t size = 0;
    Blocks().With(block, [&](Block& b) noexcept { size = b.size; });
    return size;
}

std::size_t GlobalBlockCount() noexcept {
    return Blocks().LiveCount();
}

void GlobalSetFailAfter(long successes, bool persistent) noexcept {
    // A negative count keeps the failure tally, so it can be read after failures are switched off.
    if (successes >= 0) {
        g_failures.store(0, std::memory_order_relaxed);
        g_failOnce.store(!persistent, std::memory_order_relaxed);
    }
    g_failAfter.store(successes < 0 ? -1 : successes, std::memory_order_relaxed);
}

std::size_t GlobalFailuresInjected() noexcept {
    return g_failures.load(std::memory_order_relaxed);
}

} // namespace zebavi
