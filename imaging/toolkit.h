// The imaging toolkit for C++ hosts and tests: packed 8-bit bitmaps, palettes,
// rectangle transfer and scaled transfer, colour tables, fill and pixel access,
// new bitmaps and device-bitmap conversion, palette files, remapping and
// cropping. Not part of the library's C exports.
#pragma once

#include "imaging/color_table.h"
#include "imaging/crop.h"
#include "imaging/current_palette.h"
#include "imaging/dib.h"
#include "imaging/dib_convert.h"
#include "imaging/dib_create.h"
#include "imaging/fill.h"
#include "imaging/palette_file.h"
#include "imaging/pixel_access.h"
#include "imaging/rectangles.h"
#include "imaging/remap.h"
#include "imaging/remap_rows.h"
#include "imaging/stretch.h"
#include "imaging/transfer.h"
#include "platform/base/global_memory.h"
#include "platform/display/device_context.h"
#include "platform/display/dos_file.h"
#include "platform/display/gdi_objects.h"
#include "platform/display/palette.h"
#include "platform/display/rect.h"
#include "platform/display/resources.h"

namespace zebavi {} // namespace zebavi
