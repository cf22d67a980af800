// Modules with resources: registration, lookup, loading and freeing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/memory_test_hooks.h"
#include "platform/display/resources.h"
#include "support/fault_sweep.h"

namespace zebavi::test {

namespace {

// Drives one module through its whole life: the handle found by name feeds the size, load and
// fault checks, and the same handle is tried again once the module is destroyed. The steps share
// state, so their order matters.
TEST(Resources, FoundByNameOrIdWithoutRegardToCase) {
    const HINSTANCE module = CreateModule();
    ASSERT_NE(module, 0u);
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_TRUE(RegisterModuleResource(module, "Warm", "PALETTE", bytes, 3));
    EXPECT_TRUE(RegisterModuleResource(module, MAKEINTRESOURCE(7), "PALETTE", bytes, 2));
    // Differs from the first registration in letter case alone, so it counts as a duplicate.
    EXPECT_FALSE(RegisterModuleResource(module, "WARM", "palette", bytes, 3)); // already there
    EXPECT_FALSE(RegisterModuleResource(0, "X", "PALETTE", bytes, 3));

    const HRSRC warm = FindResource(module, "warm", "Palette");
    ASSERT_NE(warm, 0u);
    EXPECT_EQ(SizeofResource(module, warm), 3u);
    EXPECT_NE(FindResource(module, MAKEINTRESOURCE(7), "PALETTE"), 0u);
    EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(8), "PALETTE"), 0u);
    EXPECT_EQ(FindResource(module, "warm", "BITMAP"), 0u);

    // Taken before the load, so the equal count after freeing shows that the load left no global
    // block behind.
    const std::size_t blocks = GlobalBlockCount();
    const HGLOBAL loaded = LoadResource(module, warm);
    ASSERT_NE(loaded, 0u);
    const auto* p = static_cast<const unsigned char*>(LockResource(loaded));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, bytes, 3), 0);
    GlobalUnlock(loaded);
    // FreeResource reports success as false, so the second call's true means failure.
    EXPECT_FALSE(FreeResource(loaded));
    EXPECT_TRUE(FreeResource(loaded)); // already freed
    EXPECT_EQ(GlobalBlockCount(), blocks);

    HGLOBAL again = 0;
    FaultSweep("LoadResource")
        .Faults({Fault::kMemory})
        .Body([&] { again = LoadResource(module, warm); })
        .Check([&](const FaultCase& c) {
            // The load must return 0 exactly when the memory fault was met; a load that succeeds
            // is compared and freed within its own case.
            EXPECT_EQ(again == 0, c.met);
            if (again == 0) return;
            EXPECT_EQ(std::memcmp(LockResource(again), bytes, 3), 0);
            GlobalUnlock(again);
            EXPECT_FALSE(FreeResource(again));
        })
        .Run();

    EXPECT_TRUE(DestroyModule(module));
    // The old resource handle outlives its module here and must load nothing.
    EXPECT_EQ(LoadResource(module, warm), 0u);
    EXPECT_EQ(FindResource(module, "warm", "PALETTE"), 0u);
    EXPECT_FALSE(DestroyModule(module));
}

} // namespace

} // namespace zebavi::test
