/*
 * Keeps one file's bytes and its decoded picture, with rows_ pointing at whichever buffer holds
 * the rows. Load must come before Decode, and Decode before the rows are used.
 */
#include "formats/picture_reader.h"

#include "formats/png_jpeg.h"
#include "support/file_bytes.h"
#include "support/tool_error.h"

namespace zebavi::tool {

const Bytes& PictureReader::Load(const std::string& path) {
    // The old rows may lie in file_, which is about to be refilled, so rows_ stays null until
    // Decode sets it.
    rows_ = nullptr;
    ReadWholeFileInto(path, kMaxBmpFileSize, &file_);
    if (!PictureKindOf(file_, &kind_)) Fail(path + ": not a BMP file, PNG file or JPEG file");
    return file_;
}

void PictureReader::Decode(const std::string& name) {
    if (kind_ != PictureKind::kBmp) {
        image_ = DecodePngOrJpeg(file_, name);
        rows_ = image_.rows.data();
        return;
    }
    const BmpLayout layout = DecodeBmpHeaders(file_, name, &image_);
    if (RowsAsStored(layout, image_)) {
        image_.rows.clear(); // its memory is kept for a frame that needs it
        rows_ = file_.data() + layout.pixelOffset;
        return;
    }
    DecodeBmpRows(file_, layout, name, &image_);
    rows_ = image_.rows.data();
}

void PictureReader::Read(const std::string& path) {
    (void)Load(path);
    Decode(path);
}

Image& PictureReader::OwnedPicture() {
    // After Decode, differing pointers mean the rows lie in file_. Once copied they match, so a
    // second call keeps the caller's changes.
    if (rows_ != image_.rows.data()) {
        image_.rows.assign(rows_, rows_ + std::size_t{image_.RowLength()} *
                                              static_cast<std::size_t>(image_.height));
        rows_ = image_.rows.data();
    }
    return image_;
}

} // namespace zebavi::tool
