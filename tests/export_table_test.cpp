// The shared library's exports are exactly the export table: on Linux its
// dynamic symbols, in ZEBAVI40.DLL the export directory, where each function
// also sits at its ordinal and nothing is exported by ordinal alone.
#include <gtest/gtest.h>

#include <string>

#include "avi/export_table.h"
#include "support/library_exports.h"

namespace zebavi::test {

namespace {

TEST(ExportTable, OrdinalsRunFromOneToNineteen) {
    ASSERT_EQ(avi::kExportCount, 19u);
    for (std::size_t i = 0; i < avi::kExportCount; ++i) {
        EXPECT_EQ(avi::kExportTable[i].ordinal, i + 1);
        EXPECT_NE(avi::kExportTable[i].address, nullptr);
    }
    EXPECT_STREQ(avi::kExportTable[0].name, "WEP");
    EXPECT_STREQ(avi::kExportTable[1].name, "AVIOPEN");
    EXPECT_STREQ(avi::kExportTable[18].name, "AVIGETDISPCHUNK");
}

TEST(ExportTable, SharedLibraryExportsTheTableAndNothingElse) {
    const LibraryExports exports = ReadLibraryExports(ZEBAVI_SHARED_LIBRARY);
    ASSERT_TRUE(exports.read) << ZEBAVI_SHARED_LIBRARY;
    std::set<std::pair<std::uint32_t, std::string>> expected;
    for (std::size_t i = 0; i < avi::kExportCount; ++i)
        expected.insert(
            {exports.hasOrdinals ? avi::kExportTable[i].ordinal : 0, avi::kExportTable[i].name});
    EXPECT_EQ(exports.entries, expected);
    if (exports.hasOrdinals) {
        EXPECT_EQ(exports.moduleName, "ZEBAVI40.DLL");
    }
}

} // namespace

} // namespace zebavi::test
