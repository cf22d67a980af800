/*
 * zebavi40.h - reading and writing AVI movie files.
 *
 * A host opens a file with AVIOPEN, passes the returned file record to the
 * other functions and finally to AVICLOSE. Every outcome is a numeric result;
 * nothing is thrown, printed or logged.
 *
 * Result conventions:
 *   AVIOPEN                 record address, AVIOPEN_DELETED, or NULL
 *   AVICREATESTREAM         new stream number (from 1), or 0
 *   reading functions       AVI_READ_OK (1), AVI_READ_SHORT (0), AVI_READ_NOTFOUND (102)
 *   writing, sound, update  AVI_WRITE_OK (0), AVI_WRITE_BADSTATE (1), AVI_WRITE_FAILED (2)
 *   AVICLOSE                AVI_WRITE_OK (0), or AVI_WRITE_FAILED (2) when a created file
 *                           could not be finished (its movie list, idx1 or form size, or
 *                           the last buffered bytes, not written: a full disk); the record
 *                           and everything it holds are released either way
 *
 * A file that AVIOPEN created belongs to the writing functions until
 * AVICLOSE: AVIGETCHUNK, AVIGETSOUND, AVIUPDATESOUND and the display-chunk
 * functions refuse it with their failure result (AVIGETCHUNKINFO answers
 * from the index being written), so no call moves its writing position.
 *
 * Stream numbers: AVIGETSTREAMHEADER/FORMAT/DATA, AVIGETCHUNKINFO and
 * AVIGETCHUNK count from 0 (chunk ids "00.."); AVICREATESTREAM, the writing
 * functions, AVIGETSOUND, AVIUPDATESOUND and the in-place updates count
 * from 1. Chunk ordinals always count from 0.
 *
 * Threads: the library starts none and holds no lock on a file record. A
 * record must be used by one thread at a time (a host that shares one
 * between threads serialises its calls); separate records may be used on
 * separate threads at once, also on the same file when only reading.
 */
#ifndef ZEBAVI40_H
#define ZEBAVI40_H

#include <stdint.h>

/* The library's version, major.minor.patch; ZEBAVI40_VERSION is the same as
 * one number for comparisons in the preprocessor, major x 10000 + minor x 100
 * + patch (minor and patch stay below 100). The build checks these against
 * the version it is told in project(). */
#define ZEBAVI40_VERSION_MAJOR 0
#define ZEBAVI40_VERSION_MINOR 1
#define ZEBAVI40_VERSION_PATCH 0
#define ZEBAVI40_VERSION_STRING "0.1.0"
#define ZEBAVI40_VERSION                                                                           \
    (ZEBAVI40_VERSION_MAJOR * 10000 + ZEBAVI40_VERSION_MINOR * 100 + ZEBAVI40_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* ZEBAVI40_API(type) declares an exported function returning type: the
 * attribute that exports it from the library or imports it into a host, and
 * its calling convention ZEBAVI40_CALL, which a host also writes in the
 * pointer types it gives GetProcAddress's results.
 *
 * Windows: dllimport, and __stdcall (WINAPI), the convention of the
 * system's own DLLs, in which the called function removes its arguments; the
 * export names are undecorated. It changes the 32-bit code only: 64-bit
 * Windows has one convention. Hosts of the static library define
 * ZEBAVI40_STATIC.
 * Elsewhere: the platform's C convention, and default visibility when the
 * library is built. */
#if defined(_WIN32)
#define ZEBAVI40_CALL __stdcall
#if defined(ZEBAVI40_BUILDING) || defined(ZEBAVI40_STATIC)
/* The DLL's module-definition file exports each function under its ordinal;
 * the same objects make the static library, whose hosts must not export the
 * functions again from their own programs. */
#define ZEBAVI40_API(type) type ZEBAVI40_CALL
#else
#define ZEBAVI40_API(type) __declspec(dllimport) type ZEBAVI40_CALL
#endif
#else
#define ZEBAVI40_CALL
#if defined(__GNUC__) && defined(ZEBAVI40_BUILDING)
#define ZEBAVI40_API(type) __attribute__((visibility("default"))) type
#else
#define ZEBAVI40_API(type) type
#endif
#endif

/* The file record: opaque to hosts. */
typedef struct AVIFILEREC AVIFILEREC;

/* AVIOPEN's result for a delete request. */
#define AVIOPEN_DELETED ((AVIFILEREC*)1)

/* Beside the system's headers on Windows. <mmsystem.h> (which <windows.h>
 * includes) defines the MMIO_ flags, and the AVI file-format section of
 * <vfw.h> (or <avifmt.h>) defines MainAVIHeader, AVIStreamHeader and the
 * AVIF_ and AVIIF_ flags, with the values given here.
 *   - Included after them, this header defines none of these again: the
 *     types are the system's. Its MainAVIHeader is the same 56 bytes; its
 *     AVIStreamHeader ends in a RECT of four 32-bit fields (64 bytes) where
 *     the file's strh chunk has four 16-bit ones: create streams with a
 *     size of 56, and take rcFrame from the chunk's bytes.
 *   - Included before <vfw.h>, it defines NOAVIFMT, the switch by which
 *     <vfw.h> leaves that section out, and with it the section's other
 *     names (AVIINDEXENTRY, AVIPALCHANGE, the ckid and cktype codes):
 *     include <vfw.h> first for those. <avifmt.h> has no such switch and
 *     comes first or not at all. A later <mmsystem.h> defines the MMIO_
 *     flags again with the same values, which compilers accept in a system
 *     header. */
#if defined(_WIN32) && ((defined(_INC_VFW) && !defined(NOAVIFMT)) || defined(_INC_AVIFMT))
#define ZEBAVI40_SYSTEM_AVI_TYPES 1
#elif defined(_WIN32) && !defined(_INC_VFW) && !defined(NOAVIFMT)
#define NOAVIFMT
#endif

/* Open flags (32-bit). The two lowest bits are the access mode. */
#ifndef MMIO_READ
#define MMIO_READ 0x00000000u
#define MMIO_WRITE 0x00000001u
#define MMIO_READWRITE 0x00000002u
#define MMIO_COMPAT 0x00000000u
#define MMIO_EXCLUSIVE 0x00000010u
#define MMIO_DENYWRITE 0x00000020u
#define MMIO_DENYREAD 0x00000030u
#define MMIO_DENYNONE 0x00000040u
#define MMIO_CREATE 0x00001000u
#define MMIO_PARSE 0x00000100u
#define MMIO_DELETE 0x00000200u
#define MMIO_EXIST 0x00004000u
#define MMIO_ALLOCBUF 0x00010000u
#define MMIO_GETTEMP 0x00020000u
#endif

/* Main header flags. */
#ifndef AVIF_HASINDEX
#define AVIF_HASINDEX 0x00000010u
#define AVIF_MUSTUSEINDEX 0x00000020u
#define AVIF_ISINTERLEAVED 0x00000100u
#define AVIF_WASCAPTUREFILE 0x00010000u
#define AVIF_COPYRIGHTED 0x00020000u
#endif

/* Index entry flags. */
#ifndef AVIIF_LIST
#define AVIIF_LIST 0x00000001u
#endif
#ifndef AVIIF_KEYFRAME
#define AVIIF_KEYFRAME 0x00000010u
#endif

/* Results. */
#define AVI_READ_OK 1
#define AVI_READ_SHORT 0
#define AVI_READ_NOTFOUND 102
#define AVI_WRITE_OK 0
#define AVI_WRITE_BADSTATE 1
#define AVI_WRITE_FAILED 2

/* Four-character codes are four bytes in file order; a two-character kind
 * ("dc", "wb") is a 16-bit value whose low byte is the first character. */
#define AVI_FOURCC(a, b, c, d)                                                                     \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) |     \
     ((uint32_t)(uint8_t)(d) << 24))
#define AVI_KIND(a, b) ((uint16_t)((uint16_t)(uint8_t)(a) | ((uint16_t)(uint8_t)(b) << 8)))

#ifndef ZEBAVI40_SYSTEM_AVI_TYPES
/* The "avih" chunk as hosts fill it: 56 bytes, little-endian. */
typedef struct MainAVIHeader {
    uint32_t dwMicroSecPerFrame;
    uint32_t dwMaxBytesPerSec;
    uint32_t dwPaddingGranularity;
    uint32_t dwFlags;
    uint32_t dwTotalFrames;
    uint32_t dwInitialFrames;
    uint32_t dwStreams;
    uint32_t dwSuggestedBufferSize;
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwReserved[4];
} MainAVIHeader;

/* The "strh" chunk as hosts fill it: 56 bytes, little-endian. */
typedef struct AVIStreamHeader {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t dwFlags;
    uint16_t wPriority;
    uint16_t wLanguage;
    uint32_t dwInitialFrames;
    uint32_t dwScale;
    uint32_t dwRate;
    uint32_t dwStart;
    uint32_t dwLength;
    uint32_t dwSuggestedBufferSize;
    uint32_t dwQuality;
    uint32_t dwSampleSize;
    struct {
        int16_t left;
        int16_t top;
        int16_t right;
        int16_t bottom;
    } rcFrame;
} AVIStreamHeader;

#ifdef __cplusplus
static_assert(sizeof(MainAVIHeader) == 56, "MainAVIHeader is 56 bytes");
static_assert(sizeof(AVIStreamHeader) == 56, "AVIStreamHeader is 56 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(MainAVIHeader) == 56, "MainAVIHeader is 56 bytes");
_Static_assert(sizeof(AVIStreamHeader) == 56, "AVIStreamHeader is 56 bytes");
#else
/* C99 has no _Static_assert: an array of negative size stops the build. */
typedef char ZEBAVI40_MainAVIHeader_is_56_bytes[sizeof(MainAVIHeader) == 56 ? 1 : -1];
typedef char ZEBAVI40_AVIStreamHeader_is_56_bytes[sizeof(AVIStreamHeader) == 56 ? 1 : -1];
#endif
#endif /* ZEBAVI40_SYSTEM_AVI_TYPES */

/* Opening and closing. */
ZEBAVI40_API(AVIFILEREC*)
AVIOPEN(const char* fileName, uint32_t openFlags, void* mainHeader, int32_t mainHeaderSize);
ZEBAVI40_API(int32_t) AVICLOSE(AVIFILEREC* file);

/* Stream descriptions (streams from 0). */
ZEBAVI40_API(int32_t)
AVIGETSTREAMHEADER(AVIFILEREC* file, uint16_t stream, void* header, int32_t* headerSize,
                   int32_t* formatSize, int32_t* extraSize);
ZEBAVI40_API(int32_t)
AVIGETSTREAMFORMAT(AVIFILEREC* file, uint16_t stream, void* buffer, int32_t count);
ZEBAVI40_API(int32_t)
AVIGETSTREAMDATA(AVIFILEREC* file, uint16_t stream, void* buffer, int32_t count);

/* Chunk access through the index (streams from 0). */
ZEBAVI40_API(int32_t)
AVIGETCHUNKINFO(AVIFILEREC* file, uint16_t stream, int32_t n, int32_t* length, uint32_t* flags,
                uint16_t* kind);
ZEBAVI40_API(int32_t)
AVIGETCHUNK(AVIFILEREC* file, uint16_t stream, int32_t n, void* buffer, int32_t count);

/* Stream definitions and movie data (streams from 1). */
ZEBAVI40_API(uint16_t) AVICREATESTREAM(AVIFILEREC* file, const void* streamHeader, int32_t size);
ZEBAVI40_API(int32_t) AVIWRITESTREAMFORMAT(AVIFILEREC* file, const void* format, int32_t size);
ZEBAVI40_API(int32_t)
AVIWRITETOSTREAM(AVIFILEREC* file, uint16_t stream, uint16_t kind, const void* data, int32_t size);
ZEBAVI40_API(int32_t)
AVIWRITERECORD(AVIFILEREC* file, uint16_t stream1, uint16_t kind1, const void* data1, int32_t size1,
               uint16_t stream2, uint16_t kind2, const void* data2, int32_t size2);

/* Sound chunks by exact id (streams from 1). */
ZEBAVI40_API(int32_t)
AVIGETSOUND(AVIFILEREC* file, uint16_t n, uint16_t stream, uint16_t kind, void* buffer,
            int32_t count);
ZEBAVI40_API(int32_t)
AVIUPDATESOUND(AVIFILEREC* file, uint16_t n, uint16_t stream, uint16_t kind, const void* buffer,
               int32_t count);

/* In-place header updates (streams from 1). */
ZEBAVI40_API(int32_t) AVIUPDATEFILEHEADER(AVIFILEREC* file, const void* buffer, int32_t count);
ZEBAVI40_API(int32_t)
AVIUPDATESTREAMHEADER(AVIFILEREC* file, uint16_t stream, const void* buffer, int32_t count);
ZEBAVI40_API(int32_t)
AVIUPDATESTREAMFORMAT(AVIFILEREC* file, uint16_t stream, const void* buffer, int32_t count);

/* Display chunks ("DISP" at the form's top level, from 0). */
ZEBAVI40_API(int32_t) AVIGETDISPCHUNKINFO(AVIFILEREC* file, uint16_t n, int32_t* size, void* type);
ZEBAVI40_API(int32_t) AVIGETDISPCHUNK(AVIFILEREC* file, uint16_t n, void* buffer, int32_t count);

/* Module exit procedure; reports success. */
ZEBAVI40_API(int32_t) WEP(int16_t exitType);

#ifdef __cplusplus
}
#endif

#endif /* ZEBAVI40_H */
