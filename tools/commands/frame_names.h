// The files "zebavi frames" writes: their kind and their names, from the
// command's target and --format.
//
//   target              names                            kind
//   DIR                 DIR/frame_000012.bmp ...         --format; else BMP,
//                                                        JPEG for MJPEG
//   'out/%06d.png'      out/000012.png ...               the extension; or
//                                                        --format, which must agree
//
// A pattern holds one %d (%u too), with a zero flag and a width of up to 20
// if wanted, in its last part (the file name); %% is a percent sign. Each
// frame is named by its number in the stream, from 0, as in the folder form.
// The folder (DIR, or the folder part of a pattern) is created when it is
// missing.
#pragma once

#include <cstdint>
#include <string>

#include "formats/picture_file.h"

namespace zebavi::tool {

class FrameNames {
  public:
    // Throws UsageError for a pattern it cannot use, a --format other than
    // bmp, png or jpg, or a --format that is not the pattern's extension.
    // formatOption is empty when --format was not given.
    FrameNames(const std::string& target, const std::string& formatOption, bool mjpeg);

    [[nodiscard]] PictureKind Kind() const noexcept { return kind_; }
    // The folder that must exist before the first file is written; empty
    // for the current one.
    [[nodiscard]] const std::string& Folder() const noexcept { return folder_; }
    [[nodiscard]] std::string Name(std::uint32_t frame) const;

  private:
    PictureKind kind_ = PictureKind::kBmp;
    std::string folder_;
    std::string prefix_, suffix_; // around the number
    unsigned width_ = 0;
    bool zeros_ = false;
};

} // namespace zebavi::tool
