// Arbitrary bytes as a RIFF palette form, read from a file with
// PaletteLoadFile and from a "PALETTE" resource with PaletteLoadResource. Both
// walks must stay inside the bytes, agree on the palette they make, and
// release every block, palette and file.
#include <vector>

#include "fuzz_support.h"
#include "imaging/palette_file.h"
#include "platform/gdi_objects.h"
#include "platform/palette.h"

namespace {

std::vector<PALETTEENTRY> Entries(HPALETTE palette) {
    std::vector<PALETTEENTRY> entries(256 * 256);
    const unsigned count =
        GetPaletteEntries(palette, 0, static_cast<unsigned>(entries.size()), entries.data());
    entries.resize(count);
    return entries;
}

bool Same(const std::vector<PALETTEENTRY>& a, const std::vector<PALETTEENTRY>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].peRed != b[i].peRed || a[i].peGreen != b[i].peGreen ||
            a[i].peBlue != b[i].peBlue || a[i].peFlags != b[i].peFlags)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Holdings before = fuzz::Current();
    const std::size_t objects = GdiObjectCount();
    const char* path = fuzz::WriteScratchFile(data, size);
    const HPALETTE fromFile = PaletteLoadFile(path);

    HINSTANCE module = CreateModule();
    fuzz::Require(module != 0, "no module");
    // A resource needs bytes behind it; an empty one is registered as one zero byte.
    const std::uint8_t zero = 0;
    fuzz::Require(RegisterModuleResource(module, "FUZZ", "PALETTE", size ? data : &zero,
                                         size ? static_cast<std::uint32_t>(size) : 1),
                  "resource not registered");
    const HPALETTE fromResource = PaletteLoadResource(module, "FUZZ");
    if (size != 0) {
        fuzz::Require((fromFile == 0) == (fromResource == 0),
                      "file and resource disagree on whether there is a palette");
        if (fromFile != 0)
            fuzz::Require(Same(Entries(fromFile), Entries(fromResource)),
                          "file and resource give different palettes");
    }
    if (fromFile != 0) DeleteObject(fromFile);
    if (fromResource != 0) DeleteObject(fromResource);
    DestroyModule(module);
    fuzz::Require(GdiObjectCount() == objects, "palettes leaked");
    fuzz::CheckReleased(before);
    return 0;
}
