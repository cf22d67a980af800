// The tool's PNG and JPEG input (tools/formats/png_jpeg.h through stb_image,
// and the Huffman tables of MJPEG frames, jpeg_tables.h) on arbitrary bytes:
// a picture, or a ToolError; never a read or write outside a buffer. A
// JPEG frame decoded onto a picture of its own size gives the same image,
// and a picture of up to 4096 pixels comes back through the PNG encoder and
// decoder unchanged (larger ones would spend the run in the encoder).
//
// Input: the bytes of a file. Pictures of more than 2^16 pixels are
// skipped before decoding: the tool takes up to 2^28, in more memory than a
// fuzzer's run has, and the decoders take the same paths for a few blocks
// as for many.
#include "formats/jpeg_tables.h"
#include "formats/png_jpeg.h"
#include "fuzz_support.h"
#include "support/tool_error.h"

using namespace zebavi;
using zebavi::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tool::Bytes file = tool::WithHuffmanTables(tool::Bytes(data, data + size));
    Require(file.size() == size || file.size() == size + 420, "the tables add one DHT segment");
    std::int32_t width = 0, height = 0;
    if (!tool::PictureSize(file, &width, &height) ||
        std::int64_t{width} * height > (std::int64_t{1} << 16))
        return 0;
    tool::Image image;
    try {
        image = tool::DecodePngOrJpeg(file, "input");
    } catch (const tool::ToolError&) {
        return 0;
    }
    Require(image.width == width && image.height == height, "the header's size");
    Require(image.rows.size() == std::size_t{image.RowLength()} * static_cast<std::size_t>(height),
            "rows of the image's size");
    if (std::int64_t{width} * height <= 4096) {
        const tool::Image again = tool::DecodePngOrJpeg(tool::EncodePng(image), "again");
        Require(again.rows == image.rows, "PNG keeps the pixels");
    }
    if (file[0] == 0xFF) {
        tool::Image onto = image;
        tool::DecodeJpegOnto(file, &onto, "frame");
        Require(onto.rows == image.rows, "a frame decodes as the file does");
    }
    return 0;
}
