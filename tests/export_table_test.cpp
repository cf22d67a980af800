// The shared library's dynamic symbols are exactly the export table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "avi/export_table.h"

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
    const std::string command =
        std::string("nm -D --defined-only '") + ZEBAVI_SHARED_LIBRARY + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) exported.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    std::set<std::string> expected;
    for (std::size_t i = 0; i < avi::kExportCount; ++i)
        expected.insert(avi::kExportTable[i].name);
    EXPECT_EQ(exported, expected);
}

} // namespace

} // namespace zebavi::test
