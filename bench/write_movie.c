/* Muxes raw 8-bit video frames and 16-bit mono PCM into an AVI file with the
 * library, as a whole process to time against a peer muxer
 * (bench/write_vs_ffmpeg.sh builds and runs it).
 * Usage: write_movie OUT.avi VIDEO.raw WIDTH HEIGHT FPS AUDIO.raw RATE [records] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zebavi40.h>

/* Sets up both streams from the arguments, then copies one frame and its share of sound per pass
   until the video runs out. Exits with 2 for too few arguments and 1 when setup or a counted
   library call fails. */
int main(int argc, char** argv) {
    if (argc < 8) return 2;
    const uint32_t width = (uint32_t)atoi(argv[3]), height = (uint32_t)atoi(argv[4]);
    const uint32_t fps = (uint32_t)atoi(argv[5]), rate = (uint32_t)atoi(argv[7]);
    const int records = argc > 8 && strcmp(argv[8], "records") == 0;
    /* Bitmap rows are padded to a multiple of 4 bytes, so the raw video must hold padded rows too:
       width 10 takes 12 bytes a row. */
    const uint32_t frameBytes = ((width + 3) & ~3u) * height;
    /* Whole samples for one frame, 2 bytes each: 44100 Hz at 25 fps gives 1764 samples, 3528
       bytes. */
    const uint32_t audioBytes = rate / fps * 2;
    FILE* video = fopen(argv[2], "rb");
    FILE* audio = fopen(argv[6], "rb");
    unsigned char* frame = malloc(frameBytes);
    unsigned char* sound = malloc(audioBytes);
    if (video == NULL || audio == NULL || frame == NULL || sound == NULL) return 1;

    MainAVIHeader main;
    memset(&main, 0, sizeof main);
    main.dwMicroSecPerFrame = 1000000 / fps;
    main.dwFlags = records ? AVIF_ISINTERLEAVED : 0;
    main.dwStreams = 2;
    main.dwSuggestedBufferSize = frameBytes + audioBytes + 64;
    main.dwWidth = width;
    main.dwHeight = height;
    AVIFILEREC* file = AVIOPEN(argv[1], MMIO_WRITE | MMIO_CREATE, &main, sizeof main);
    if (file == NULL) return 1;

    AVIStreamHeader vids, auds;
    memset(&vids, 0, sizeof vids);
    memcpy(&vids.fccType, "vids", 4);
    vids.dwScale = 1;
    vids.dwRate = fps;
    vids.dwSuggestedBufferSize = frameBytes;
    memset(&auds, 0, sizeof auds);
    memcpy(&auds.fccType, "auds", 4);
    /* Rate over scale is samples per second: 88200 / 2 at 44100 Hz. */
    auds.dwScale = 2;
    auds.dwRate = rate * 2;
    auds.dwSampleSize = 2;
    unsigned char bitmapInfo[40 + 1024];
    memset(bitmapInfo, 0, sizeof bitmapInfo);
    const uint32_t fields[] = {40, width, height};
    memcpy(bitmapInfo, fields, sizeof fields);
    bitmapInfo[12] = 1; /* planes */
    bitmapInfo[14] = 8; /* bits per pixel */
    /* The colour count is little-endian at offset 32, so a 1 in its second byte means 256. */
    bitmapInfo[33] = 1; /* 256 colours */
    for (int i = 0; i < 256; ++i)
        memset(bitmapInfo + 40 + 4 * i, i, 3); /* grey ramp */
    /* PCM, mono, then sample rate and bytes per second, low byte first: 44100 becomes 0x44, 0xAC,
       0. The top byte of each is fixed at 0, so rate * 2 must stay below 16777216. */
    const unsigned char waveFormat[18] = {1,
                                          0,
                                          1,
                                          0,
                                          (unsigned char)rate,
                                          (unsigned char)(rate >> 8),
                                          (unsigned char)(rate >> 16),
                                          0,
                                          (unsigned char)(rate * 2),
                                          (unsigned char)(rate * 2 >> 8),
                                          (unsigned char)(rate * 2 >> 16),
                                          0,
                                          2,
                                          0,
                                          16,
                                          0,
                                          0,
                                          0};
    /* The writes below use stream numbers 1 and 2 as constants, so any other result counts as a
       failure. The format call names no stream, so each one directly follows the creation of its
       stream. */
    int failures = AVICREATESTREAM(file, &vids, sizeof vids) != 1;
    failures += AVIWRITESTREAMFORMAT(file, bitmapInfo, sizeof bitmapInfo);
    failures += AVICREATESTREAM(file, &auds, sizeof auds) != 2;
    failures += AVIWRITESTREAMFORMAT(file, waveFormat, sizeof waveFormat);

    const uint16_t db = AVI_KIND('d', 'b'), wb = AVI_KIND('w', 'b');
    /* A partial frame at the end of the video stops the loop and is not written. */
    while (fread(frame, 1, frameBytes, video) == frameBytes) {
        /* Sound may run out first: got falls to 0 and plain mode writes the frame alone, while a
           record still gets a second chunk of length 0. */
        const int32_t got = (int32_t)fread(sound, 1, audioBytes, audio);
        if (records) {
            failures += AVIWRITERECORD(file, 1, db, frame, (int32_t)frameBytes, 2, wb, sound, got);
        } else {
            failures += AVIWRITETOSTREAM(file, 1, db, frame, (int32_t)frameBytes);
            if (got > 0) failures += AVIWRITETOSTREAM(file, 2, wb, sound, got);
        }
    }
    AVICLOSE(file);
    fclose(video);
    fclose(audio);
    free(frame);
    free(sound);
    return failures == 0 ? 0 : 1;
}
