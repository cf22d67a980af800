// The canvas of "zebavi sheet": a header line, then N frames, each scaled
// to W x H pixels, laid out C to a row with a border of kSheetBorder pixels
// around and between them, and each frame's label under it:
//
//   +------------------------------+   header: the file's name, its size,
//   | demo.avi  1.2 MiB  ... 0:04.8|   the frames' size and the duration
//   +--------+--------+------------+
//   | frame  | frame  |   ...          cell: the scaled frame (W x H), then
//   |   0    |   12   |                a label strip of kSheetLabel pixels:
//   | 0 0:00.000      |                the frame's number and time code,
//   +--------+--------+                fitted to the cell (FitLabel)
//
// Movies of 8-bit frames get an 8-bit canvas with the stream's own colour
// table, the frames scaled onto it by the toolkit's DibStretchRect; the
// others a 24-bit canvas, scaled by the tool's copy that samples as the
// toolkit does (formats/scaled_copy.h). The background is the table's
// colour nearest to black, the text its nearest to white.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/bmp_file.h"
#include "formats/packed_dib.h"
#include "formats/text_font.h"
#include "formats/video_format.h"

namespace zebavi::tool {

inline constexpr std::int32_t kSheetBorder = 2;
// The header's rows: the border above, a line of text, a row below.
inline constexpr std::int32_t kSheetHeader = kSheetBorder + kTextHeight + 1;
// The label strip: 2 rows above a line of text, 1 below.
inline constexpr std::int32_t kSheetLabel = kTextHeight + 3;

struct SheetLayout {
    std::int32_t tileWidth, tileHeight, columns, rows;

    [[nodiscard]] std::int32_t CellX(std::uint32_t k) const {
        return kSheetBorder + static_cast<std::int32_t>(k % static_cast<std::uint32_t>(columns)) *
                                  (tileWidth + kSheetBorder);
    }
    [[nodiscard]] std::int32_t CellY(std::uint32_t k) const {
        return kSheetHeader + kSheetBorder +
               static_cast<std::int32_t>(k / static_cast<std::uint32_t>(columns)) *
                   (tileHeight + kSheetLabel + kSheetBorder);
    }
    [[nodiscard]] std::uint64_t CanvasWidth() const {
        return std::uint64_t{static_cast<std::uint32_t>(columns)} * (tileWidth + kSheetBorder) +
               kSheetBorder;
    }
    [[nodiscard]] std::uint64_t CanvasHeight() const {
        return kSheetHeader +
               std::uint64_t{static_cast<std::uint32_t>(rows)} *
                   (tileHeight + kSheetLabel + kSheetBorder) +
               kSheetBorder;
    }
};

// What the header line says; duration empty when the stream has no rate.
struct SheetHeader {
    std::string name, fileSize, frameSize, duration;
};

// The header line in `width` pixels: "NAME  SIZE  WxH  DURATION", without
// the frame size, then the file size, when it does not fit; then the name
// shortened in its middle.
[[nodiscard]] std::string FitHeader(const SheetHeader& header, std::int32_t width);

// What is written under a frame.
struct FrameLabel {
    std::string number;   // "120"
    std::string timeCode; // "0:04.800"; empty when the stream has no rate
};

// The richest of "N  T", "N T", "T", "N" that fits in `width` pixels; "N"
// when none does (it is drawn clipped to its cell).
[[nodiscard]] std::string FitLabel(const FrameLabel& label, std::int32_t width);

// "M:SS.mmm", or "H:MM:SS.mmm" when withHours (hours as many digits as
// they take).
[[nodiscard]] std::string TimeCode(std::uint64_t milliseconds, bool withHours);
// A size in bytes for people: "512 bytes", "12.3 KiB", "1.2 MiB", "4.6 GiB".
[[nodiscard]] std::string SizeForPeople(std::uint64_t bytes);

class ContactSheet {
  public:
    ContactSheet(const SheetLayout& layout, const VideoFormat& format);
    ~ContactSheet();
    ContactSheet(const ContactSheet&) = delete;
    ContactSheet& operator=(const ContactSheet&) = delete;

    // Puts the k-th frame shown into its cell.
    void Put(std::uint32_t k, const Image& frame);
    // The canvas with the header line fitted to its width and each frame's
    // label under it.
    [[nodiscard]] Image Finish(const SheetHeader& header, const std::vector<FrameLabel>& labels);

  private:
    SheetLayout layout_;
    Image canvas_;
    std::uint8_t ink_[3] = {255, 255, 255};
    OwnedPalette palette_;
    std::unique_ptr<OwnedDib> dib_;
};

} // namespace zebavi::tool
