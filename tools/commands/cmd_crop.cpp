// The crop command; its usage and summary are in kCropCommand at the end.
//
// Cuts the occupied area of an 8-bit bitmap (every pixel whose colour is not
// the table's nearest to white) out into a new bitmap with DibCrop, and
// prints where it lay. A bitmap with nothing occupied gives the toolkit's
// 10 x 10 blank.
#include <cstdio>

#include "commands/command_table.h"
#include "formats/bmp_file.h"
#include "formats/packed_dib.h"
#include "support/arguments.h"
#include "support/report.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

int RunCrop(const Arguments& a) {
    const std::string& in = a.Positional()[0];
    const std::string& out = a.Positional()[1];
    const Image source = ReadBmpFile(in);
    if (source.bitCount != 8)
        Fail(in + ": crop needs a bitmap of 8 bits or fewer, this one has " +
             std::to_string(source.bitCount));
    if (source.width > kMaxToolkitWidth)
        Fail(in + ": crop takes bitmaps up to " + std::to_string(kMaxToolkitWidth) +
             " pixels wide (the toolkit's rows), this one is " + std::to_string(source.width));

    const OwnedDib dib(PackImage(source));
    const bool occupied = DibIsOccupied(dib.Get()) == 1;
    std::int16_t origin[2] = {0, 0};
    const OwnedDib cut(DibCrop(dib.Get(), origin));
    if (cut.Get() == 0) Fail(in + ": the bitmap could not be cropped (out of memory)");
    Image result;
    UnpackPixels(cut.Get(), false, &result);
    // The crop's own table holds the first 236 colours; its pixels keep the
    // source's values, so the source's whole table describes them all.
    result.colors = source.colors;
    WriteBmpFile(out, result);

    if (occupied)
        Report("%s: occupied area %dx%d at (%d, %d) of %dx%d, written to %s\n", in.c_str(),
               result.width, result.height, origin[0], origin[1], source.width, source.height,
               out.c_str());
    else
        Report("%s: nothing occupied (every pixel is the background); a %dx%d blank "
               "written to %s\n",
               in.c_str(), result.width, result.height, out.c_str());
    return 0;
}

} // namespace

constinit const Command kCropCommand{"crop",
                                     "IN.bmp OUT.bmp",
                                     "cut the occupied area of an 8-bit bitmap out into a new one",
                                     {},
                                     2,
                                     2,
                                     kQuietOption | kNoOverwriteOption,
                                     RunCrop};

} // namespace zebavi::tool
