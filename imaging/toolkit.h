// The imaging toolkit for C++ hosts and tests: packed 8-bit bitmaps, palettes,
// rectangle transfer and scaled transfer. Not part of the library's C exports.
#pragma once

#include "imaging/dib.h"
#include "imaging/rectangles.h"
#include "platform/gdi_objects.h"
#include "platform/global_memory.h"
#include "platform/palette.h"
#include "platform/rect.h"
