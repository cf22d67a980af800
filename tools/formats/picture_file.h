// Picture files of the three kinds the tool reads and writes, told apart by
// their first bytes when read and by the name's extension when written:
//
//   kind    first bytes        extensions      read by, written by
//   BMP     "BM"               .bmp            bmp_file.h
//   PNG     89 "PNG" 0D 0A     .png            png_jpeg.h (stb)
//   JPEG    FF D8 FF           .jpg .jpeg      png_jpeg.h (stb)
#pragma once

#include <string>

#include "formats/bmp_file.h"
#include "support/bytes.h"

namespace zebavi::tool {

enum class PictureKind { kBmp, kPng, kJpeg };

// The kind of a file by its first bytes; false when it is none of them.
[[nodiscard]] bool PictureKindOf(const Bytes& file, PictureKind* kind) noexcept;
// The kind a name's extension asks for (any case); false for another one.
[[nodiscard]] bool PictureKindForName(const std::string& name, PictureKind* kind);
// "BMP", "PNG", "JPEG"; and the extension the tool gives such files ("bmp",
// "png", "jpg").
[[nodiscard]] const char* PictureKindName(PictureKind kind) noexcept;
[[nodiscard]] const char* PictureExtension(PictureKind kind) noexcept;

// The bytes of a picture file, at most as large as the largest BMP file the
// tool reads; throws ToolError naming the file.
[[nodiscard]] Bytes ReadPictureBytes(const std::string& path);
// A BMP, PNG or JPEG file's picture (BMP: 8 or 24-bit, PNG and JPEG: 24-bit);
// throws ToolError naming `name` for any other file.
[[nodiscard]] Image DecodePicture(const Bytes& file, const std::string& name);
[[nodiscard]] Image ReadPictureFile(const std::string& path);

// The image as a file of the kind; JPEG at quality 90.
[[nodiscard]] Bytes EncodePicture(const Image& image, PictureKind kind);
// Writes it through a temporary file and a rename.
void WritePictureFile(const std::string& path, const Image& image, PictureKind kind);

} // namespace zebavi::tool
