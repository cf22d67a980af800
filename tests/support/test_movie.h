// Movies written through the exports for the tests of large files, later
// forms and writers that stop: raw 24-bit video and 8-bit PCM whose bytes
// depend on the frame and stream, so that any chunk read back can be
// checked, and whose headers are sound in every field, so that peers can be
// given them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "support/stream_reads.h"

namespace zebavi::test {

struct MovieShape {
    bool records = false; // each frame with its sounds in a record
    int frames = 100;
    int width = 32; // 24 bits a pixel: width * height * 3 bytes a frame
    int height = 24;
    int audioStreams = 1; // streams 2, 3, ... of the file
    int soundBytes = 320; // a frame's sound in each audio stream (8000 Hz, 25 frames/s)
};

std::int32_t FrameBytes(const MovieShape& shape);
// Frame i's bytes, into `out` (resized).
void FrameData(const MovieShape& shape, int i, std::vector<std::uint8_t>* out);
// Frame i's sound in audio stream `audio` (from 0).
void SoundData(const MovieShape& shape, int audio, int i, std::vector<std::uint8_t>* out);

// Writes the movie's headers and its first `writes` data writes (every one
// when negative): a frame is one write, each of its sounds another, or one
// record with the first sound (the others as writes of their own). Closes the
// file only when all were made and `close` is set; returns the open record
// otherwise (or null when AVIOPEN failed), and false in *ok when a call
// failed.
AVIFILEREC* WriteMovie(const std::string& path, const MovieShape& shape, int writes, bool close,
                       bool* ok);

// The data writes the whole movie takes.
int MovieWrites(const MovieShape& shape);

// What each stream of the movie's first `frames` frames reads as: frames
// in stream 0, each audio stream's sounds after.
std::vector<ChunkList> MovieChunks(const MovieShape& shape, int frames);

} // namespace zebavi::test
