/*
 * Chooses the codec for a picture: by the file's first bytes when reading, by the caller's kind
 * when writing. BMP goes to its own functions, PNG and JPEG to the stb-based ones. A misleading
 * extension therefore does not matter when a file is read.
 */
#include "formats/picture_file.h"

#include <cctype>

#include "formats/png_jpeg.h"
#include "support/atomic_output.h"
#include "support/file_bytes.h"
#include "support/tool_error.h"

namespace zebavi::tool {

bool PictureKindOf(const Bytes& file, PictureKind* kind) noexcept {
    // Each size test comes before the bytes it guards, so an empty file falls through to false,
    // with *kind left as it was.
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        *kind = PictureKind::kBmp;
    } else if (HasPngSignature(file)) {
        *kind = PictureKind::kPng;
    } else if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF) {
        *kind = PictureKind::kJpeg;
    } else {
        return false;
    }
    return true;
}

bool PictureKindForName(const std::string& name, PictureKind* kind) {
    // Only the last dot counts: "a.b.PNG" gives "png". A dot in a folder name does no harm, as
    // "out.d/frame" gives "d/frame", which matches nothing.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "bmp")
        *kind = PictureKind::kBmp;
    else if (extension == "png")
        *kind = PictureKind::kPng;
    else if (extension == "jpg" || extension == "jpeg")
        *kind = PictureKind::kJpeg;
    else
        return false;
    return true;
}

const char* PictureKindName(PictureKind kind) noexcept {
    switch (kind) {
    case PictureKind::kBmp:
        return "BMP";
    case PictureKind::kPng:
        return "PNG";
    case PictureKind::kJpeg:
        return "JPEG";
    }
    return "?";
}

const char* PictureExtension(PictureKind kind) noexcept {
    switch (kind) {
    case PictureKind::kBmp:
        return "bmp";
    case PictureKind::kPng:
        return "png";
    case PictureKind::kJpeg:
        return "jpg";
    }
    return "?";
}

Bytes ReadPictureBytes(const std::string& path) {
    return ReadWholeFile(path, kMaxBmpFileSize);
}

Image DecodePicture(const Bytes& file, const std::string& name) {
    PictureKind kind{};
    if (!PictureKindOf(file, &kind)) Fail(name + ": not a BMP file, PNG file or JPEG file");
    if (kind == PictureKind::kBmp) return DecodeBmp(file, name);
    return DecodePngOrJpeg(file, name);
}

Image ReadPictureFile(const std::string& path) {
    return DecodePicture(ReadPictureBytes(path), path);
}

Bytes EncodePicture(const Image& image, PictureKind kind) {
    switch (kind) {
    case PictureKind::kBmp:
        // BMP leaves the switch for the return below it, which also gives the function a result
        // for a value outside the enum.
        break;
    case PictureKind::kPng:
        return EncodePng(image);
    case PictureKind::kJpeg:
        return EncodeJpeg(image, 90);
    }
    return EncodeBmp(image);
}

void WritePictureFile(const std::string& path, const Image& image, PictureKind kind) {
    if (kind == PictureKind::kBmp) return WriteBmpFile(path, image);
    // Encoded before the output is opened, so a picture that cannot be encoded throws before the
    // output is touched.
    const Bytes bytes = EncodePicture(image, kind);
    // Written in order ('-' and FIFOs take it), in one piece.
    AtomicOutput output(path, OutputNeeds::kStream, OutputBuffer::kNone);
    output.Write(bytes.data(), bytes.size());
    output.Commit();
}

} // namespace zebavi::tool
