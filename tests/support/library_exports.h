// What a built shared library exports: a Windows DLL's export directory read
// from the file (ordinal and name of every exported address), or an ELF
// library's defined dynamic symbols as nm lists them (names only: ELF has no
// ordinals).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace zebavi::test {

struct LibraryExports {
    bool read = false;        // the file could be read and understood
    bool hasOrdinals = false; // a DLL: every entry carries its ordinal, else 0
    std::string moduleName;   // a DLL's own name in its export directory
    // (ordinal, name); an address exported by ordinal only has an empty name.
    std::set<std::pair<std::uint32_t, std::string>> entries;
};

LibraryExports ReadLibraryExports(const std::string& path);

} // namespace zebavi::test
