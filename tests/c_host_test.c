/* A host written in C: the public header compiles as C99 and the shared
 * library links and answers. Usage: zebavi_c_host FILE.avi */
#include <stdio.h>
#include <string.h>

#include <zebavi40.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    MainAVIHeader header;
    memset(&header, 0, sizeof header);
    header.dwFlags = AVIF_ISINTERLEAVED;
    AVIFILEREC* file = AVIOPEN(argv[1], MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    if (file == NULL || !(header.dwFlags & AVIF_HASINDEX)) {
        fprintf(stderr, "create failed\n");
        return 1;
    }
    if (AVICLOSE(file) != 0) return 1;
    if (AVIOPEN(argv[1], MMIO_DELETE, NULL, 0) != AVIOPEN_DELETED) return 1;
    if (AVIOPEN(argv[1], MMIO_READ, &header, sizeof header) != NULL) return 1; /* deleted */
    if (WEP(0) != 1) return 1;
    if (AVI_KIND('d', 'c') != 0x6364 || AVI_FOURCC('R', 'I', 'F', 'F') != 0x46464952u) return 1;
    puts("ok");
    return 0;
}
