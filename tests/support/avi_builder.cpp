/*
 * Assembles complete AVI files in memory and opens them through the library. BuildAvi first works
 * out where each part will land, so that the index can be filled in, then joins the parts in that
 * same order. OpenedAvi writes such bytes to disk and owns the handle until Close or destruction.
 */
#include "support/avi_builder.h"

namespace zebavi::test {

Bytes BuildAvi(const AviLayout& layout, std::uint32_t* moviOffset) {
    std::vector<Bytes> hdrlChildren{Chunk("avih", MainHeader())};
    hdrlChildren.insert(hdrlChildren.end(), layout.header.begin(), layout.header.end());
    const Bytes hdrl = List("hdrl", hdrlChildren);

    std::size_t position = 12 + hdrl.size();
    for (const Bytes& chunk : layout.between)
        position += chunk.size();
    // The 8 bytes skipped are the LIST id and size. With a 100-byte hdrl and nothing between, movi
    // is 12 + 100 + 8 = 120.
    const auto movi = static_cast<std::uint32_t>(position + 8);
    if (moviOffset != nullptr) *moviOffset = movi;

    std::vector<Bytes> movieChunks;
    Bytes index;
    std::uint32_t at = movi + 4;
    for (const MovieChunk& chunk : layout.movie) {
        const Bytes bytes = Chunk(chunk.id.c_str(), chunk.data);
        const auto length = static_cast<std::uint32_t>(chunk.data.size());
        // Offsets count from the movi type, so the first entry holds 4. The length is that of the
        // data alone, while `at` advances by the whole chunk.
        index.Append(IndexEntry(chunk.id.c_str(), chunk.flags, at - movi, length));
        at += static_cast<std::uint32_t>(bytes.size());
        movieChunks.push_back(bytes);
    }

    std::vector<Bytes> top{hdrl};
    top.insert(top.end(), layout.between.begin(), layout.between.end());
    top.push_back(List("movi", movieChunks));
    if (layout.withIndex) top.push_back(Chunk("idx1", index));
    top.insert(top.end(), layout.after.begin(), layout.after.end());
    return Riff("AVI ", top);
}

Bytes StreamList(const Bytes& streamHeader, const Bytes& format, const Bytes* extra) {
    std::vector<Bytes> children{Chunk("strh", streamHeader), Chunk("strf", format)};
    if (extra != nullptr) children.push_back(Chunk("strd", *extra));
    return List("strl", children);
}

OpenedAvi::OpenedAvi(const std::string& path, const Bytes& bytes, std::uint32_t flags) {
    WriteFile(path, bytes);
    MainAVIHeader header{};
    file_ = AVIOPEN(path.c_str(), flags, &header, sizeof header);
}

OpenedAvi::~OpenedAvi() {
    Close();
}

void OpenedAvi::Close() {
    if (file_ != nullptr) AVICLOSE(file_);
    // Cleared so that the destructor does not close the handle a second time after an explicit
    // Close.
    file_ = nullptr;
}

} // namespace zebavi::test
