// Builds whole AVI files for the reading tests, with an idx1 that points at
// the movie chunks as laid out, and opens them through AVIOPEN.
//
//   RIFF "AVI "
//     LIST "hdrl" { "avih", header children... }
//     between...                 (JUNK, DISP, ...)
//     LIST "movi" { movie chunks... }
//     "idx1"                     (unless left out; offsets relative to the movi type)
//     after...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "support/riff_builder.h"
#include "support/temp_dir.h"

namespace zebavi::test {

struct MovieChunk {
    std::string id; // "00dc", "01wb", ...
    Bytes data;
    std::uint32_t flags = 0; // idx1 flags
};

struct AviLayout {
    std::vector<Bytes> header;  // children of hdrl after avih (strl lists, JUNK, ...)
    std::vector<Bytes> between; // top-level chunks between hdrl and movi
    std::vector<MovieChunk> movie;
    bool withIndex = true;
    std::vector<Bytes> after; // top-level chunks after idx1
};

// The file's bytes; *moviOffset (if given) receives the offset of the movi type.
Bytes BuildAvi(const AviLayout& layout, std::uint32_t* moviOffset = nullptr);

// One strl list: strh with the given header bytes, strf, and strd when given.
Bytes StreamList(const Bytes& streamHeader, const Bytes& format, const Bytes* extra = nullptr);

// A file opened by AVIOPEN for the length of a test; closed by the destructor.
class OpenedAvi {
  public:
    OpenedAvi(const std::string& path, const Bytes& bytes, std::uint32_t flags = MMIO_READ);
    ~OpenedAvi();
    OpenedAvi(const OpenedAvi&) = delete;
    OpenedAvi& operator=(const OpenedAvi&) = delete;

    AVIFILEREC* get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    void Close();

  private:
    AVIFILEREC* file_ = nullptr;
};

} // namespace zebavi::test
