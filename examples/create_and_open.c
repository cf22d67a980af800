/* Creates a small AVI file with one video stream and a few frames, opens it
 * again and prints what it finds. Usage: zebavi_example [FILE.avi] */
#include <stdio.h>
#include <string.h>

#include <zebavi40.h>

/* Writes three frames, closes the file, then reopens it by name and lists the chunks of its
   stream. A failed open ends the program with 1, while a failed frame write is only reported. */
int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "example.avi";
    MainAVIHeader header;
    memset(&header, 0, sizeof header);
    header.dwMicroSecPerFrame = 100000;
    header.dwStreams = 1;
    header.dwWidth = 8;
    header.dwHeight = 8;

    AVIFILEREC* file = AVIOPEN(path, MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    if (file == NULL) {
        fprintf(stderr, "zebavi_example: cannot create %s\n", path);
        return 1;
    }
    AVIStreamHeader stream;
    memset(&stream, 0, sizeof stream);
    stream.fccType = AVI_FOURCC('v', 'i', 'd', 's');
    stream.dwScale = 1;
    /* 10 / 1 frames a second, in step with the 100000 microseconds per frame in the main header. */
    stream.dwRate = 10;
    /* Must match the number of frames the loop below writes. */
    stream.dwLength = 3;
    /* Writing uses the number returned here; the reading call below counts streams from 0 instead. */
    uint16_t number = AVICREATESTREAM(file, &stream, sizeof stream);
    unsigned char frame[8 * 8];
    int i;
    for (i = 0; i < 3; ++i) {
        memset(frame, 'a' + i, sizeof frame);
        if (AVIWRITETOSTREAM(file, number, AVI_KIND('d', 'b'), frame, sizeof frame) != AVI_WRITE_OK)
            fprintf(stderr, "zebavi_example: frame %d not written\n", i);
    }
    AVICLOSE(file);

    MainAVIHeader read;
    /* For reading, the header argument is output: the values printed below come from the file. */
    file = AVIOPEN(path, MMIO_READ, &read, sizeof read);
    if (file == NULL) {
        fprintf(stderr, "zebavi_example: cannot open %s again\n", path);
        return 1;
    }
    printf("%s: %u streams, %ux%u, flags 0x%x\n", path, (unsigned)read.dwStreams,
           (unsigned)read.dwWidth, (unsigned)read.dwHeight, (unsigned)read.dwFlags);
    int32_t length;
    uint32_t flags;
    uint16_t kind;
    int32_t n;
    /* No chunk count is needed, as the first result other than AVI_READ_OK ends the loop. The
       first letter of kind sits in its low byte, so a frame prints as 00db. */
    for (n = 0; AVIGETCHUNKINFO(file, 0, n, &length, &flags, &kind) == AVI_READ_OK; ++n)
        printf("  chunk %d of stream 0: 00%c%c, %d bytes\n", (int)n, kind & 0xFF, kind >> 8,
               (int)length);
    AVICLOSE(file);
    return 0;
}
