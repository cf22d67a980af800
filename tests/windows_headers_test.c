/* zebavi40.h beside the system's own multimedia and AVI headers (MinGW's
 * <windows.h> and <vfw.h>) in the order ZEBAVI_ORDER picks: 1 the system's
 * first, 2 zebavi40.h first, 3 zebavi40.h between <windows.h> and <vfw.h>.
 * The names they share are defined once with the same values, the library's
 * functions take them, and <vfw.h>'s own interface stays usable. Compiled as
 * C and as C++, with every warning an error (tests/CMakeLists.txt). */
/* The order of these includes is what is tested. */
/* clang-format off */
#if ZEBAVI_ORDER == 1
#include <windows.h>
#include <vfw.h>
#include <zebavi40.h>
#elif ZEBAVI_ORDER == 2
#include <zebavi40.h>
#include <windows.h>
#include <vfw.h>
#else
#include <windows.h>
#include <zebavi40.h>
#include <vfw.h>
#endif
/* clang-format on */

#include <string.h>

#ifdef __cplusplus
#define ZEBAVI_CHECK(condition, message) static_assert(condition, message)
#else
#define ZEBAVI_CHECK(condition, message) _Static_assert(condition, message)
#endif

ZEBAVI_CHECK(sizeof(MainAVIHeader) == 56, "MainAVIHeader is the avih chunk");
ZEBAVI_CHECK(AVIF_HASINDEX == 0x10 && AVIF_MUSTUSEINDEX == 0x20 && AVIF_ISINTERLEAVED == 0x100 &&
                 AVIF_WASCAPTUREFILE == 0x10000 && AVIF_COPYRIGHTED == 0x20000,
             "the main header flags");
ZEBAVI_CHECK(AVIIF_LIST == 1 && AVIIF_KEYFRAME == 0x10, "the index entry flags");
ZEBAVI_CHECK(MMIO_READ == 0 && MMIO_WRITE == 1 && MMIO_READWRITE == 2 && MMIO_CREATE == 0x1000 &&
                 MMIO_DELETE == 0x200,
             "the open flags");

int main(void) {
    MainAVIHeader header;
    AVIStreamHeader stream;
    PAVIFILE system = NULL; /* <vfw.h>'s AVIFile interface */
    AVIFILEREC* avi;
    memset(&header, 0, sizeof header);
    memset(&stream, 0, sizeof stream);
    header.dwFlags = AVIF_ISINTERLEAVED;
    stream.fccType = streamtypeVIDEO;
    avi = AVIOPEN("movie.avi", MMIO_CREATE | MMIO_WRITE, &header, sizeof header);
    if (avi != NULL) {
        AVICREATESTREAM(avi, &stream, 56); /* the strh chunk's 56 bytes */
        AVICLOSE(avi);
    }
    return system == NULL ? 0 : 1;
}
