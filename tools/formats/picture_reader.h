// Picture files read one after another, as the frames of "zebavi make": the
// file's bytes and the decoded rows stay in buffers the reader keeps, so
// that frames of one size take no new memory after the first, and the rows
// of a BMP file that are stored as the picture holds them (bmp_file.h,
// RowsAsStored: uncompressed, bottom-up, 8 or 24 bits, no fill bytes) are
// used where they lie in the file's bytes, without a copy.
#pragma once

#include <cstdint>
#include <string>

#include "formats/bmp_file.h"
#include "formats/picture_file.h"
#include "support/bytes.h"

namespace zebavi::tool {

class PictureReader {
  public:
    // Reads the file's bytes (at most kMaxBmpFileSize) and tells its kind;
    // throws ToolError naming the file when it cannot be read or is not a
    // BMP, PNG or JPEG file. They stay until the next Load.
    const Bytes& Load(const std::string& path);
    [[nodiscard]] PictureKind Kind() const noexcept { return kind_; }

    // Decodes what Load read, as DecodePicture does (`name` in messages).
    void Decode(const std::string& name);
    // Load, then Decode.
    void Read(const std::string& path);

    // The picture decoded: its size, depth and colours; its rows are Rows()
    // (the picture's own rows are empty where the file's are used).
    [[nodiscard]] const Image& Picture() const noexcept { return image_; }
    // Its rows, bottom row first, Picture().RowLength() bytes apart, until the
    // next Load.
    [[nodiscard]] const std::uint8_t* Rows() const noexcept { return rows_; }
    // The picture with rows of its own, to change them: the rows are copied
    // out of the file's bytes where they were used in place.
    [[nodiscard]] Image& OwnedPicture();

  private:
    Bytes file_;
    PictureKind kind_ = PictureKind::kBmp;
    Image image_;
    const std::uint8_t* rows_ = nullptr;
};

} // namespace zebavi::tool
