// Palettes read from RIFF palette forms, in a file or in a "PALETTE" resource.
#pragma once

#include "platform/display/palette.h"
#include "platform/display/resources.h"

namespace zebavi {

// The palette of the form's last `data` chunk, or 0 (no such file, not a
// palette form, no `data` chunk, or a last `data` chunk that cannot be used).
[[nodiscard]] HPALETTE PaletteLoadFile(const char* path) noexcept;

// As PaletteLoadFile, from the module's resource of that name and type "PALETTE".
[[nodiscard]] HPALETTE PaletteLoadResource(HINSTANCE instance, const char* name) noexcept;

} // namespace zebavi
