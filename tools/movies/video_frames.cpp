/*
 * Turns frame numbers into pictures, decoding from the nearest usable start and not from the first
 * frame. The constructor sorts the frames out from the palette changes; Picture then steps back to
 * a start and decodes forward. The decoder keeps its picture and palette between calls, so
 * decoded_ and nextChunk_ must stay in step with it.
 */
#include "movies/video_frames.h"

#include <utility>

#include "formats/avi_formats.h"

namespace zebavi::tool {

VideoFrames::VideoFrames(const AviReader& avi, unsigned stream,
                         const std::vector<ChunkInfo>& chunks, const VideoFormat& format,
                         std::string where)
    : avi_(avi), stream_(stream), chunks_(chunks), where_(std::move(where)), decoder_(format) {
    // Frames are numbered without the palette changes: when chunks 0 to 2 are a frame, a palette
    // change and a frame, frame 1 is chunk 2.
    for (std::size_t n = 0; n < chunks_.size(); ++n)
        if (chunks_[n].kind != kKindPaletteChange) frameChunks_.push_back(n);
}

std::string VideoFrames::Where(std::uint32_t frame) const {
    return where_ + ": frame " + std::to_string(frame);
}

void VideoFrames::CheckSizes(std::uint32_t last) const {
    for (std::uint32_t f = 0; f <= last && f < Count(); ++f) {
        const std::int32_t length = chunks_[frameChunks_[f]].length;
        decoder_.CheckSize(length < 0 ? 0 : static_cast<std::uint64_t>(length), Where(f));
    }
}

void VideoFrames::Read(std::uint32_t frame) {
    // StandsAlone may have read this chunk on the way back; decoding then takes it from data_
    // without a second read.
    if (inData_ == frame) return;
    const std::size_t n = frameChunks_[frame];
    avi_.ReadChunk(stream_, static_cast<std::int32_t>(n), chunks_[n], &data_);
    inData_ = frame;
}

bool VideoFrames::StandsAlone(std::uint32_t frame) {
    const std::int32_t length = chunks_[frameChunks_[frame]].length;
    if (length <= 0) return false; // dropped: the frame before shows
    if (decoder_.SizeSaysAlone(static_cast<std::uint64_t>(length))) return true;
    Read(frame);
    return decoder_.StandsAlone(data_);
}

void VideoFrames::ApplyPaletteChanges(std::size_t end) {
    Bytes change;
    for (; nextChunk_ < end; ++nextChunk_) {
        if (chunks_[nextChunk_].kind != kKindPaletteChange) continue;
        avi_.ReadChunk(stream_, static_cast<std::int32_t>(nextChunk_), chunks_[nextChunk_],
                       &change);
        decoder_.ApplyPaletteChange(change);
    }
}

const Image& VideoFrames::Picture(std::uint32_t n) {
    if (n == decoded_) return decoder_.Picture();
    // Back from n to a frame that stands alone, or to the one after the
    // picture held (the first frame, over the black picture, at the start).
    const auto after = static_cast<std::uint32_t>(decoded_ + 1);
    // With frame 4 held and 9 asked for, the search goes back no further than 5; if 7 stands
    // alone, 7, 8 and 9 are decoded.
    std::uint32_t start = n;
    while (start > after && !StandsAlone(start))
        --start;
    for (std::uint32_t f = start; f <= n; ++f) {
        ApplyPaletteChanges(frameChunks_[f]);
        Read(f);
        decoder_.Decode(data_, Where(f));
        decoded_ = f;
    }
    return decoder_.Picture();
}

} // namespace zebavi::tool
