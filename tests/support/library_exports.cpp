#include "support/library_exports.h"

#include <cstdio>
#include <map>
#include <vector>

#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

// A PE image as its file holds it: fields by offset, addresses (RVAs)
// turned into file offsets through the section table.
class PeFile {
  public:
    explicit PeFile(const Bytes& bytes) : b_(bytes) {}

    bool Has(std::uint64_t at, std::uint64_t count) const { return at + count <= b_.size(); }
    std::uint32_t U16(std::uint64_t at) const {
        return Has(at, 2) ? b_.data[at] | (b_.data[at + 1] << 8) : 0;
    }
    std::uint32_t U32(std::uint64_t at) const { return Has(at, 4) ? b_.U32At(at) : 0; }

    // Reads the headers; false when this is no PE image.
    bool Parse() {
        if (!Has(0, 64) || b_.data[0] != 'M' || b_.data[1] != 'Z') return false;
        const std::uint32_t pe = U32(0x3C);
        if (!Has(pe, 24) || U32(pe) != 0x00004550) return false; // "PE\0\0"
        const std::uint32_t sections = U16(pe + 6);
        const std::uint32_t optional = pe + 24;
        const std::uint32_t optionalSize = U16(pe + 20);
        const std::uint32_t magic = U16(optional);
        // The export directory is data directory 0: after 96 bytes of a PE32
        // optional header, 112 of a PE32+ one.
        const std::uint32_t directories = optional + (magic == 0x20B ? 112 : 96);
        exportRva_ = U32(directories);
        for (std::uint32_t i = 0; i < sections; ++i) {
            const std::uint64_t s = optional + optionalSize + 40u * i;
            if (!Has(s, 40)) return false;
            sections_.push_back({U32(s + 12), U32(s + 8), U32(s + 20)});
        }
        return exportRva_ != 0;
    }

    // The file offset of an RVA; 0 when no section holds it.
    std::uint64_t At(std::uint32_t rva) const {
        for (const Section& s : sections_)
            if (rva >= s.address && rva < s.address + s.size) return s.raw + (rva - s.address);
        return 0;
    }

    std::string String(std::uint32_t rva) const {
        std::string out;
        for (std::uint64_t at = At(rva); at != 0 && Has(at, 1) && b_.data[at] != 0; ++at)
            out += static_cast<char>(b_.data[at]);
        return out;
    }

    std::uint32_t exportRva() const { return exportRva_; }

  private:
    struct Section {
        std::uint32_t address, size, raw;
    };
    const Bytes& b_;
    std::uint32_t exportRva_ = 0;
    std::vector<Section> sections_;
};

LibraryExports ReadDll(const Bytes& bytes) {
    LibraryExports out;
    PeFile pe(bytes);
    if (!pe.Parse()) return out;
    const std::uint64_t dir = pe.At(pe.exportRva());
    if (dir == 0 || !pe.Has(dir, 40)) return out;
    const std::uint32_t base = pe.U32(dir + 16);
    const std::uint32_t functions = pe.U32(dir + 20);
    const std::uint32_t names = pe.U32(dir + 24);
    const std::uint64_t addresses = pe.At(pe.U32(dir + 28));
    const std::uint64_t namePointers = pe.At(pe.U32(dir + 32));
    const std::uint64_t nameOrdinals = pe.At(pe.U32(dir + 36));
    if (functions > 65536 || names > functions) return out;
    std::map<std::uint32_t, std::string> nameOf; // index in the address table -> name
    for (std::uint32_t i = 0; i < names; ++i)
        nameOf[pe.U16(nameOrdinals + 2u * i)] = pe.String(pe.U32(namePointers + 4u * i));
    for (std::uint32_t i = 0; i < functions; ++i) {
        if (pe.U32(addresses + 4u * i) == 0) continue; // an unused slot
        const auto named = nameOf.find(i);
        out.entries.insert({base + i, named == nameOf.end() ? "" : named->second});
        if (named != nameOf.end()) nameOf.erase(named);
    }
    // A name that points past the address table is exported wrongly.
    for (const auto& [index, name] : nameOf)
        out.entries.insert({0xFFFFFFFFu, name});
    out.moduleName = pe.String(pe.U32(dir + 12));
    out.hasOrdinals = true;
    out.read = true;
    return out;
}

LibraryExports ReadElf(const std::string& path) {
    LibraryExports out;
    FILE* pipe = popen(("nm -D --defined-only '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3)
            out.entries.insert({0, name});
    }
    out.read = pclose(pipe) == 0;
    return out;
}

} // namespace

LibraryExports ReadLibraryExports(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    if (bytes.size() >= 2 && bytes.data[0] == 'M' && bytes.data[1] == 'Z') return ReadDll(bytes);
    return ReadElf(path);
}

} // namespace zebavi::test
