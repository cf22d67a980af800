/*
 * Draws a contact sheet on one canvas and words the texts that go on it. The constructor fills the
 * canvas with its background, Put scales frames into their cells, and Finish writes the header and
 * labels over the result and hands the image away, so it comes last and once. With 8 bits a pixel
 * the frames are drawn into a packed copy, dib_, and reach canvas_ only in Finish; with 24 bits
 * they go straight into canvas_.
 */
#include "commands/contact_sheet.h"

#include <algorithm>
#include <cstdio>

#include "formats/scaled_copy.h"

namespace zebavi::tool {
namespace {

// The index of the colour-table entry nearest to (red, green, blue).
std::uint8_t NearestIndex(const Bytes& colors, int red, int green, int blue) {
    std::uint8_t best = 0;
    // -1 means that no entry has been measured yet. Later entries must be strictly nearer, so of
    // equally near colours the lowest index wins.
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const int b = colors[4 * i] - blue, g = colors[4 * i + 1] - green,
                  r = colors[4 * i + 2] - red;
        const long distance = long{r} * r + long{g} * g + long{b} * b;
        if (bestDistance < 0 || distance < bestDistance) {
            best = static_cast<std::uint8_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

std::string FitHeader(const SheetHeader& header, std::int32_t width) {
    const std::string duration = header.duration.empty() ? "" : "  " + header.duration;
    for (const std::string& facts : {"  " + header.fileSize + "  " + header.frameSize + duration,
                                     "  " + header.fileSize + duration, duration}) {
        if (TextWidth(header.name + facts) <= width) return header.name + facts;
    }
    // Even the name with the duration alone is too wide here. The name gets the room the duration
    // leaves; if nothing of it remains, the duration is dropped and the name has the whole width.
    const std::string name = FitText(header.name, width - TextWidth(duration));
    return name.empty() ? FitText(header.name, width) : name + duration;
}

std::string FitLabel(const FrameLabel& label, std::int32_t width) {
    if (!label.timeCode.empty())
        for (const std::string& text : {label.number + "  " + label.timeCode,
                                        label.number + " " + label.timeCode, label.timeCode})
            if (TextWidth(text) <= width) return text;
    return label.number;
}

std::string TimeCode(std::uint64_t milliseconds, bool withHours) {
    // 3725250 ms are 3725 s or 62 whole minutes: 1:02:05.250 with hours, 62:05.250 without, as the
    // minutes are then not wrapped at 60.
    const std::uint64_t seconds = milliseconds / 1000, minutes = seconds / 60;
    char text[64];
    if (withHours)
        std::snprintf(text, sizeof text, "%llu:%02u:%02u.%03u",
                      static_cast<unsigned long long>(minutes / 60),
                      static_cast<unsigned>(minutes % 60), static_cast<unsigned>(seconds % 60),
                      static_cast<unsigned>(milliseconds % 1000));
    else
        std::snprintf(text, sizeof text, "%llu:%02u.%03u", static_cast<unsigned long long>(minutes),
                      static_cast<unsigned>(seconds % 60),
                      static_cast<unsigned>(milliseconds % 1000));
    return text;
}

std::string SizeForPeople(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Stops at TiB, the last unit, however large the value: 2^50 bytes give 1024.0 TiB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

ContactSheet::ContactSheet(const SheetLayout& layout, const VideoFormat& format) : layout_(layout) {
    canvas_.width = static_cast<std::int32_t>(layout.CanvasWidth());
    canvas_.height = static_cast<std::int32_t>(layout.CanvasHeight());
    canvas_.bitCount = format.WrittenBits();
    std::uint8_t background = 0;
    if (canvas_.bitCount == 8) {
        canvas_.colors = format.colors;
        background = NearestIndex(canvas_.colors, 0, 0, 0);
        // Only ink_[0] is replaced, as an 8-bit pixel is a single table index; 24-bit sheets keep
        // the white of all three bytes.
        ink_[0] = NearestIndex(canvas_.colors, 255, 255, 255);
    }
    canvas_.rows.assign(std::size_t{canvas_.RowLength()} * static_cast<std::size_t>(canvas_.height),
                        background);
    if (canvas_.bitCount == 8) {
        palette_.Reset(PaletteFromColors(canvas_.colors));
        dib_ = std::make_unique<OwnedDib>(PackImage(canvas_));
    }
}

ContactSheet::~ContactSheet() = default;

void ContactSheet::Put(std::uint32_t k, const Image& frame) {
    const std::int32_t x = layout_.CellX(k), y = layout_.CellY(k);
    if (canvas_.bitCount == 24) {
        ScaledCopy24(frame, &canvas_, x, y, layout_.tileWidth, layout_.tileHeight);
        return;
    }
    const OwnedDib source(PackImage(frame));
    // Positions and sizes are cast to 16 bits here, so the canvas and the frame must keep within
    // 32767 a side.
    DibStretchRect(dib_->Get(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                   static_cast<std::int16_t>(layout_.tileWidth),
                   static_cast<std::int16_t>(layout_.tileHeight), source.Get(), 0, 0,
                   static_cast<std::int16_t>(frame.width), static_cast<std::int16_t>(frame.height),
                   palette_.Get(), XFER_COPY);
}

Image ContactSheet::Finish(const SheetHeader& header, const std::vector<FrameLabel>& labels) {
    // Must come before any text is drawn: the unpacked pixels replace those of canvas_ and would
    // wipe it out.
    if (canvas_.bitCount == 8) UnpackPixels(dib_->Get(), false, &canvas_);
    const std::int32_t inside = canvas_.width - 2 * kSheetBorder;
    DrawText(&canvas_, kSheetBorder, kSheetBorder, FitHeader(header, inside), ink_, kSheetBorder,
             kSheetBorder + inside);
    for (std::uint32_t k = 0; k < labels.size(); ++k) {
        // Centred in the cell, and never past it into the next one.
        const std::string text = FitLabel(labels[k], layout_.tileWidth);
        const std::int32_t cell = layout_.CellX(k);
        // A 60-pixel text in a 160-pixel cell starts 50 pixels in. A number wider than the cell,
        // which FitLabel can return, starts at its left edge.
        const std::int32_t x = cell + std::max(0, (layout_.tileWidth - TextWidth(text)) / 2);
        DrawText(&canvas_, x, layout_.CellY(k) + layout_.tileHeight + 2, text, ink_, cell,
                 cell + layout_.tileWidth);
    }
    return std::move(canvas_);
}

} // namespace zebavi::tool
