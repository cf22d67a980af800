// Global blocks and the memory routines.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/memory_test_hooks.h"

namespace zebavi::test {

namespace {

// Handle 0 is also what a failed MemAlloc or MemReAlloc returns, so passing it on must do no harm.
// MemReAlloc refuses it and does not allocate a new block in its place.
TEST(Memory, HandleZeroIsNoBlock) {
    EXPECT_EQ(MemLock(0), nullptr);
    EXPECT_EQ(MemReAlloc(0, 16), 0u);
    MemUnlock(0); // nothing happens
    MemFree(0);
}

TEST(Memory, BlocksAreZeroFilledAndKeepContentWhenResized) {
    // The final count is compared with this one, not with zero, so blocks held elsewhere in the
    // process do not matter.
    const std::size_t before = GlobalBlockCount();
    HGLOBAL block = MemAlloc(16);
    ASSERT_NE(block, 0u);
    auto* bytes = static_cast<unsigned char*>(MemLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0) << "at " << i;
    std::memset(bytes, 0xAB, 16);
    // The growth below needs the block unlocked: a resize that would have to move a locked block
    // returns 0.
    MemUnlock(block);
    // Many growth steps: content kept, added bytes zero.
    std::uint32_t size = 16;
    for (int step = 0; step < 100; ++step) {
        size += 4096;
        block = MemReAlloc(block, size);
        ASSERT_NE(block, 0u);
    }
    // 16 + 100 * 4096 = 409616 bytes.
    EXPECT_EQ(GlobalSize(block), size);
    bytes = static_cast<unsigned char*>(MemLock(block));
    for (std::uint32_t i = 0; i < size; ++i)
        ASSERT_EQ(bytes[i], i < 16 ? 0xAB : 0) << "at " << i;
    MemUnlock(block);
    MemFree(block);
    EXPECT_EQ(GlobalBlockCount(), before);
}

TEST(Memory, ShrinkThenGrowZeroesTheRegrownBytes) {
    HGLOBAL block = MemAlloc(64);
    auto* bytes = static_cast<unsigned char*>(MemLock(block));
    std::memset(bytes, 0xFF, 64);
    MemUnlock(block);
    // Bytes 8 to 63 still held 0xFF before this shrink, so old content would show if growing again
    // did not clear them.
    ASSERT_EQ(MemReAlloc(block, 8), block);
    ASSERT_EQ(MemReAlloc(block, 64), block);
    bytes = static_cast<unsigned char*>(MemLock(block));
    // Byte 7 is the last one kept, 8 the first regrown and 63 the last.
    EXPECT_EQ(bytes[7], 0xFF);
    EXPECT_EQ(bytes[8], 0);
    EXPECT_EQ(bytes[63], 0);
    MemUnlock(block);
    MemFree(block);
}

TEST(Memory, FreedAndForeignHandlesAreRefused) {
    HGLOBAL block = MemAlloc(8);
    MemFree(block);
    EXPECT_EQ(MemLock(block), nullptr);
    EXPECT_EQ(MemReAlloc(block, 16), 0u);
    // GlobalFree returns 0 on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GlobalLock(12345), nullptr);
    // A new block in the same slot does not revive the old handle.
    HGLOBAL again = MemAlloc(8);
    EXPECT_NE(again, block);
    EXPECT_EQ(MemLock(block), nullptr);
    MemFree(again);
}

TEST(Memory, LockedBlockIsNotMovedByAResize) {
    HGLOBAL block = MemAlloc(8);
    void* address = MemLock(block);
    EXPECT_EQ(MemReAlloc(block, 1 << 20), 0u); // would have to move
    EXPECT_EQ(MemLock(block), address);        // still valid
    // One unlock for each of the two locks above.
    MemUnlock(block);
    MemUnlock(block);
    MemFree(block);
}

// The hook behind the fault sweeps (support/fault_sweep.h): allocations and
// growths fail from the nth on, or the nth alone, and are counted.
TEST(Memory, FailureInjectionFailsAllocations) {
    // The argument is how many allocations still succeed: the first passes, then the MemAlloc and
    // the growth fail, which makes the 2 counted below.
    GlobalSetFailAfter(1);
    HGLOBAL first = MemAlloc(8);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(MemAlloc(8), 0u);
    EXPECT_EQ(MemReAlloc(first, 1 << 20), 0u);
    // Turning injection off keeps the count; arming it again sets it back to 0.
    GlobalSetFailAfter(-1);
    EXPECT_EQ(GlobalFailuresInjected(), 2u);
    EXPECT_NE(MemReAlloc(first, 1 << 20), 0u);
    MemFree(first);

    GlobalSetFailAfter(1, false);
    EXPECT_EQ(GlobalFailuresInjected(), 0u);
    first = MemAlloc(8);
    EXPECT_NE(first, 0u);
    // The failed growth leaves the old block valid, so the same handle can grow later.
    EXPECT_EQ(MemReAlloc(first, 1 << 20), 0u); // the second, once
    HGLOBAL second = MemAlloc(8);
    EXPECT_NE(second, 0u);
    EXPECT_NE(MemReAlloc(first, 1 << 20), 0u);
    EXPECT_EQ(GlobalFailuresInjected(), 1u);
    // The setting outlives the test, so it is switched off before other tests allocate.
    GlobalSetFailAfter(-1);
    MemFree(second);
    MemFree(first);
}

TEST(Memory, MemCopyHandlesOverlap) {
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Source and target share bytes 2 to 5; a plain forward byte copy would give 1, 2, 1, 2, 1, 2,
    // 1, 2.
    MemCopy(bytes + 2, bytes, 6);
    const unsigned char expected[8] = {1, 2, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

} // namespace

} // namespace zebavi::test
