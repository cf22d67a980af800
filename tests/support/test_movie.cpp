/*
 * Writes a test movie through the exports and computes, from the same shape, what reading it back
 * must give. FrameData and SoundData derive each byte from the frame, stream and position, so
 * WriteMovie and MovieChunks agree without sharing any stored data. WriteMovie opens the file,
 * creates the video stream and then the audio streams with their formats, and only then writes
 * data, frame by frame. It can stop after a given number of writes and leave the file open, which
 * lets a test look at a writer that did not finish.
 */
#include "support/test_movie.h"

#include <cstring>

namespace zebavi::test {

namespace {

void Put32(std::uint8_t* p, std::uint32_t v) {
    // Low byte first, whatever the byte order of the machine, as RIFF fields need.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

std::int32_t FrameBytes(const MovieShape& shape) {
    return shape.width * shape.height * 3;
}

void FrameData(const MovieShape& shape, int i, std::vector<std::uint8_t>* out) {
    out->resize(static_cast<std::size_t>(FrameBytes(shape)));
    // Rows of one value each, shifted by the frame: every frame differs
    // from the others in every row, and filling one costs a memset a row.
    const auto row = static_cast<std::size_t>(shape.width) * 3;
    for (int y = 0; y < shape.height; ++y)
        std::memset(out->data() + row * static_cast<std::size_t>(y),
                    static_cast<int>((i * 7 + y * 13) & 0xFF), row);
    // The row values repeat after 256 frames, since i * 7 is cut to a byte; the number written
    // over the first four bytes tells frame 0 from frame 256.
    if (out->size() >= 4) Put32(out->data(), static_cast<std::uint32_t>(i)); // the frame's number
}

void SoundData(const MovieShape& shape, int audio, int i, std::vector<std::uint8_t>* out) {
    out->resize(static_cast<std::size_t>(shape.soundBytes));
    // Values wrap at 256. Frame 2 of audio stream 1 starts at 2 * 3 + 50 = 56 and rises by one a
    // byte.
    for (std::size_t k = 0; k < out->size(); ++k)
        (*out)[k] = static_cast<std::uint8_t>(i * 3 + audio * 50 + k);
}

std::vector<ChunkList> MovieChunks(const MovieShape& shape, int frames) {
    std::vector<ChunkList> streams(static_cast<std::size_t>(1 + shape.audioStreams));
    std::vector<std::uint8_t> data;
    for (int i = 0; i < frames; ++i) {
        FrameData(shape, i, &data);
        streams[0].push_back({"00db", data});
        for (int a = 0; a < shape.audioStreams; ++a) {
            SoundData(shape, a, i, &data);
            // Reading counts streams from 0 with the video first, so audio stream 0 has the id
            // "01wb". The fixed leading zero suits up to nine audio streams.
            streams[static_cast<std::size_t>(1 + a)].push_back(
                {"0" + std::to_string(1 + a) + "wb", data});
        }
    }
    return streams;
}

int MovieWrites(const MovieShape& shape) {
    // A record carries the frame and its first sound in one write. With 100 frames and 2 audio
    // streams that makes 200 writes, against 300 without records.
    const int perFrame =
        shape.records && shape.audioStreams > 0 ? shape.audioStreams : 1 + shape.audioStreams;
    return shape.frames * perFrame;
}

AVIFILEREC* WriteMovie(const std::string& path, const MovieShape& shape, int writes, bool close,
                       bool* ok) {
    *ok = true;
    const auto frameBytes = static_cast<std::uint32_t>(FrameBytes(shape));
    const auto frames = static_cast<std::uint32_t>(shape.frames);
    MainAVIHeader main{};
    main.dwMicroSecPerFrame = 40000; // 25 frames a second
    main.dwMaxBytesPerSec = (frameBytes + static_cast<std::uint32_t>(shape.soundBytes)) * 25;
    main.dwFlags = shape.records ? AVIF_ISINTERLEAVED : 0;
    main.dwTotalFrames = frames;
    main.dwStreams = static_cast<std::uint32_t>(1 + shape.audioStreams);
    main.dwSuggestedBufferSize = frameBytes + static_cast<std::uint32_t>(shape.soundBytes) + 64;
    main.dwWidth = static_cast<std::uint32_t>(shape.width);
    main.dwHeight = static_cast<std::uint32_t>(shape.height);
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_CREATE | MMIO_WRITE, &main, sizeof main);
    if (file == nullptr) {
        *ok = false;
        return nullptr;
    }
    AVIStreamHeader video{};
    std::memcpy(&video.fccType, "vids", 4);
    std::memcpy(&video.fccHandler, "DIB ", 4);
    video.dwScale = 1;
    video.dwRate = 25;
    video.dwLength = frames;
    video.dwSuggestedBufferSize = frameBytes;
    video.dwQuality = 0xFFFFFFFFu;
    video.rcFrame.right = static_cast<std::int16_t>(shape.width);
    video.rcFrame.bottom = static_cast<std::int16_t>(shape.height);
    std::uint8_t bitmap[40] = {};
    Put32(bitmap, 40);
    Put32(bitmap + 4, static_cast<std::uint32_t>(shape.width));
    Put32(bitmap + 8, static_cast<std::uint32_t>(shape.height));
    bitmap[12] = 1;  // planes
    bitmap[14] = 24; // bits
    Put32(bitmap + 20, frameBytes);
    *ok = AVICREATESTREAM(file, &video, sizeof video) == 1 &&
          AVIWRITESTREAMFORMAT(file, bitmap, sizeof bitmap) == AVI_WRITE_OK;
    // The writing calls number streams from 1: the video is 1 and audio stream a is 2 + a, one
    // more than the number it is read by.
    for (int a = 0; a < shape.audioStreams && *ok; ++a) {
        AVIStreamHeader audio{};
        std::memcpy(&audio.fccType, "auds", 4);
        audio.dwScale = 1;
        audio.dwRate = 8000;
        // Counted in samples of one byte: 100 frames of 320 bytes are 32000 samples, 4 seconds at
        // 8000 Hz, as long as 100 frames at 25 a second.
        audio.dwLength = frames * static_cast<std::uint32_t>(shape.soundBytes);
        audio.dwSampleSize = 1;
        audio.dwSuggestedBufferSize = static_cast<std::uint32_t>(shape.soundBytes);
        audio.dwQuality = 0xFFFFFFFFu;
        // Little-endian fields: PCM, one channel, 0x1F40 = 8000 samples and as many bytes a
        // second, blocks of 1 byte, 8 bits. The three bytes not listed are zero.
        const std::uint8_t wave[18] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8};
        *ok = AVICREATESTREAM(file, &audio, sizeof audio) == 2 + a &&
              AVIWRITESTREAMFORMAT(file, wave, sizeof wave) == AVI_WRITE_OK;
    }
    std::vector<std::uint8_t> frame, sound;
    int done = 0;
    // Asked before each write, so a stop can fall between a frame and its sound: with one audio
    // stream, no records and writes = 3, the last write is frame 1.
    const auto more = [&] { return writes < 0 || done < writes; };
    for (int i = 0; i < shape.frames && *ok && more(); ++i) {
        FrameData(shape, i, &frame);
        const auto size = static_cast<std::int32_t>(frame.size());
        int first = 0;
        if (shape.records && shape.audioStreams > 0) {
            SoundData(shape, 0, i, &sound);
            *ok = AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), frame.data(), size, 2,
                                 AVI_KIND('w', 'b'), sound.data(),
                                 static_cast<std::int32_t>(sound.size())) == AVI_WRITE_OK;
            // The record already holds the sound of audio stream 0.
            first = 1;
        } else {
            *ok = AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'b'), frame.data(), size) == AVI_WRITE_OK;
        }
        ++done;
        for (int a = first; a < shape.audioStreams && *ok && more(); ++a) {
            SoundData(shape, a, i, &sound);
            *ok = AVIWRITETOSTREAM(file, static_cast<std::uint16_t>(2 + a), AVI_KIND('w', 'b'),
                                   sound.data(),
                                   static_cast<std::int32_t>(sound.size())) == AVI_WRITE_OK;
            ++done;
        }
    }
    // Looks at the number of writes asked for, not at *ok, so null can also follow a failed write
    // and the caller has to check *ok. In the other case the caller gets the open record and has
    // to deal with it.
    if (close && (writes < 0 || writes >= MovieWrites(shape))) {
        AVICLOSE(file);
        return nullptr;
    }
    return file;
}

} // namespace zebavi::test
