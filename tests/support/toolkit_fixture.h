// A test fixture for the imaging toolkit: keeps the blocks and palettes a test
// makes, frees them afterwards, and checks that the routines under test left
// no block or GDI object behind.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/global_memory.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/display/display_test_hooks.h"
#include "platform/display/gdi_objects.h"
#include "support/packed_bitmap.h"

namespace zebavi::test {

class ToolkitFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        blocks = GlobalBlockCount();
        objects = GdiObjectCount();
    }
    void TearDown() override {
        for (HGLOBAL b : keep)
            GlobalFree(b);
        for (HPALETTE p : palettes)
            DeleteObject(p);
        EXPECT_EQ(GlobalBlockCount(), blocks) << "a block leaked";
        EXPECT_EQ(GdiObjectCount(), objects) << "a GDI object leaked";
    }
    HGLOBAL Keep(HGLOBAL b) {
        keep.push_back(b);
        return b;
    }
    HGLOBAL Dib(int w, int h, int bits, std::uint32_t clrUsed = 0) {
        return Keep(MakeDib(w, h, bits, clrUsed));
    }
    HPALETTE Palette(const std::vector<COLORREF>& colors) {
        palettes.push_back(MakePalette(colors));
        return palettes.back();
    }

    std::vector<HGLOBAL> keep;
    std::vector<HPALETTE> palettes;
    std::size_t blocks = 0, objects = 0;
};

} // namespace zebavi::test
