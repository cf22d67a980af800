// Arbitrary bytes as a RIFF palette form, read as a file (PaletteLoadFile) and
// as a "PALETTE" resource (PaletteLoadResource). The two must agree on the
// palette's entries (except for data chunks of 65,536 bytes or more, which
// only the resource form reads), and everything must be released afterwards.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "imaging/toolkit.h"
#include "platform/display/display_test_hooks.h"

using namespace zebavi;

namespace {

std::vector<PALETTEENTRY> Entries(HPALETTE palette) {
    std::vector<PALETTEENTRY> entries(GetPaletteEntries(palette, 0, 0, nullptr));
    if (!entries.empty())
        GetPaletteEntries(palette, 0, static_cast<unsigned>(entries.size()), entries.data());
    return entries;
}

bool Same(const std::vector<PALETTEENTRY>& a, const std::vector<PALETTEENTRY>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const fuzz::Holdings before = fuzz::Current();
    const std::size_t objects = GdiObjectCount();
    const std::size_t files = OpenFileCount();

    const HPALETTE fromFile = PaletteLoadFile(fuzz::WriteScratchFile(data, size));
    const HINSTANCE module = CreateModule();
    fuzz::Require(module != 0, "no module");
    fuzz::Require(
        RegisterModuleResource(module, "FUZZ", "PALETTE", data, static_cast<std::uint32_t>(size)),
        "resource refused");
    const HPALETTE fromResource = PaletteLoadResource(module, "FUZZ");
    DestroyModule(module);

    const std::vector<PALETTEENTRY> a = Entries(fromFile);
    const std::vector<PALETTEENTRY> b = Entries(fromResource);
    // A last data chunk of 65,536 bytes or more holds at least 16,383 entries.
    fuzz::Require(Same(a, b) || (fromFile == 0 && b.size() >= 16383),
                  "file and resource give different palettes");
    DeleteObject(fromFile);
    DeleteObject(fromResource);
    fuzz::Require(GdiObjectCount() == objects, "palettes leaked");
    fuzz::Require(OpenFileCount() == files, "files left open");
    fuzz::CheckReleased(before);
    return 0;
}
