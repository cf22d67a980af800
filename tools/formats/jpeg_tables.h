// The Huffman tables of MJPEG frames. A frame of an AVI MJPEG stream may
// leave out its DHT segment: it is then coded with the standard tables of
// ITU-T T.81 Annex K.3, which the format names as the tables to use, and
// which a JPEG file must carry. The segments before the first scan:
//
//   bytes         segment (lengths big-endian, counting their own 2 bytes)
//   FF D8         SOI: the start of the picture
//   FF xx L L     APPn, DQT, SOFn, DHT (FF C4), DRI, COM ... of L bytes
//   FF DA L L     SOS: the first scan; the coded data follows
//
// Fill bytes (FF) may stand before a marker; the markers without a length
// (TEM, RSTn) do not occur before a scan.
#pragma once

#include "support/bytes.h"

namespace zebavi::tool {

// The frame with a DHT segment of the standard tables put just before its
// first scan, when no DHT segment comes before it; otherwise, or when the
// bytes are not a JPEG picture whose segments can be followed up to a scan,
// the frame as it is.
[[nodiscard]] Bytes WithHuffmanTables(const Bytes& frame);

// True when bytes that are not a PNG picture (stb_image tries all others as
// JPEG) hold a DHT segment, at any FF C4 in them, with a table of more than
// 256 codes. No JPEG picture has one: a table codes at most the 256 byte
// values, and a JPEG's coded data holds no FF C4. stb_image 2.27 (Debian
// 12's) builds such a table before it counts its codes, and writes past its
// arrays, so these bytes must not reach it.
[[nodiscard]] bool HasOverlongHuffmanTable(const Bytes& jpeg) noexcept;

} // namespace zebavi::tool
