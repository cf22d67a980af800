// The module's export table: ordinal, name and address of every exported
// function. This is the one list of the exports; the shared library's symbol
// list is checked against it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zebavi::avi {

struct ExportEntry {
    std::uint16_t ordinal;
    const char* name;
    void (*address)();
};

extern const ExportEntry kExportTable[];
extern const std::size_t kExportCount;

} // namespace zebavi::avi
