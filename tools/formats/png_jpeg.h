// PNG and JPEG pictures, decoded and encoded by stb_image and
// stb_image_write (formats/stb_library.h), to and from the tool's Image.
//
//   read        PNG of any depth and colour type, baseline and progressive
//               JPEG, grey or colour: a 24-bit image (grey and palette
//               pictures become their colours, an alpha channel is dropped,
//               16-bit samples keep their high byte, as stb_image reads them)
//   written     PNG: 24-bit images as RGB, 8-bit ones as their colours (as
//               one grey channel when the colour table is the grey ramp);
//               JPEG: baseline, 4:2:0 (stb_image_write)
//
// Decoding is bounded before stb allocates anything: the header's size
// (stbi_info) must be within the tool's sides (bmp_file.h) and
// kMaxDecodedPixels, and what stbi_load gives is checked against it.
#pragma once

#include <cstdint>
#include <string>

#include "formats/bmp_file.h"
#include "support/bytes.h"

namespace zebavi::tool {

// stb_image works out its buffer sizes in int: 16-bit samples of up to 4
// channels take w x h x 8 bytes, which stays below 2^31 only up to 2^28 - 1
// pixels (16384 x 16383); the 24-bit rows of such a picture are 768 MiB,
// within the tool's 1 GiB.
inline constexpr std::uint64_t kMaxDecodedPixels = (std::uint64_t{1} << 28) - 1;

// Whether the bytes begin with the 8-byte PNG signature (89 "PNG" 0D 0A 1A 0A).
[[nodiscard]] bool HasPngSignature(const Bytes& file) noexcept;

// The size a PNG or JPEG picture's header gives; false when stb_image does
// not take the bytes as one of them.
[[nodiscard]] bool PictureSize(const Bytes& file, std::int32_t* width, std::int32_t* height);

// Decodes a PNG or JPEG file into a 24-bit image; throws ToolError naming
// `name` with the reason when it is not one, is larger than the bounds above,
// or cannot be decoded.
[[nodiscard]] Image DecodePngOrJpeg(const Bytes& file, const std::string& name);

// Decodes a JPEG picture over `picture` (24-bit), which must have the
// picture's size; throws ToolError naming `where` otherwise.
void DecodeJpegOnto(const Bytes& jpeg, Image* picture, const std::string& where);

// The PNG file of an 8-bit or 24-bit image.
[[nodiscard]] Bytes EncodePng(const Image& image);
// The JPEG file of an 8-bit or 24-bit image, at a quality of 1 to 100.
[[nodiscard]] Bytes EncodeJpeg(const Image& image, int quality);

} // namespace zebavi::tool
