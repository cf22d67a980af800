/* A host in C that reaches the library only through pointers to its 19
 * functions: on Windows the DLL is loaded with LoadLibrary and each function
 * resolved by ordinal with GetProcAddress (and checked against the function
 * of its name); elsewhere the pointers are the linked functions.
 *
 * It writes one file through every writing and updating function, and reads
 * it back through every reading function, checking each value. The file is
 * the same byte for byte on every system, so that the Linux and Windows
 * builds can compare and read each other's.
 *
 * Usage: zebavi_dll_host write|read|both FILE */
#include <stdio.h>
#include <string.h>

#include <zebavi40.h>

#ifdef _WIN32
#include <windows.h>
#endif

/* Runs the library's write and read paths through one table of function pointers. main first fills
   the static table avi with Resolve, whose Windows form looks the functions up in the loaded DLL
   and whose other form takes the linked symbols. Write then creates, closes, reopens and updates
   the file, while Read opens it and compares. Both build their contents from Headers and Fill, so
   they can run in separate processes with nothing shared but the file. Check counts mismatches in
   failures, and main turns that count into the exit status. */
typedef int32_t(ZEBAVI40_CALL* WepFn)(int16_t);
typedef AVIFILEREC*(ZEBAVI40_CALL* OpenFn)(const char*, uint32_t, void*, int32_t);
typedef int32_t(ZEBAVI40_CALL* StreamHeaderFn)(AVIFILEREC*, uint16_t, void*, int32_t*, int32_t*,
                                               int32_t*);
typedef int32_t(ZEBAVI40_CALL* StreamChunkFn)(AVIFILEREC*, uint16_t, void*, int32_t);
typedef int32_t(ZEBAVI40_CALL* ChunkInfoFn)(AVIFILEREC*, uint16_t, int32_t, int32_t*, uint32_t*,
                                            uint16_t*);
typedef int32_t(ZEBAVI40_CALL* ChunkFn)(AVIFILEREC*, uint16_t, int32_t, void*, int32_t);
typedef uint16_t(ZEBAVI40_CALL* CreateStreamFn)(AVIFILEREC*, const void*, int32_t);
typedef int32_t(ZEBAVI40_CALL* WriteFormatFn)(AVIFILEREC*, const void*, int32_t);
typedef int32_t(ZEBAVI40_CALL* WriteToStreamFn)(AVIFILEREC*, uint16_t, uint16_t, const void*,
                                                int32_t);
typedef int32_t(ZEBAVI40_CALL* WriteRecordFn)(AVIFILEREC*, uint16_t, uint16_t, const void*, int32_t,
                                              uint16_t, uint16_t, const void*, int32_t);
typedef int32_t(ZEBAVI40_CALL* GetSoundFn)(AVIFILEREC*, uint16_t, uint16_t, uint16_t, void*,
                                           int32_t);
typedef int32_t(ZEBAVI40_CALL* UpdateSoundFn)(AVIFILEREC*, uint16_t, uint16_t, uint16_t,
                                              const void*, int32_t);
typedef int32_t(ZEBAVI40_CALL* UpdateFileHeaderFn)(AVIFILEREC*, const void*, int32_t);
typedef int32_t(ZEBAVI40_CALL* UpdateStreamFn)(AVIFILEREC*, uint16_t, const void*, int32_t);
typedef int32_t(ZEBAVI40_CALL* CloseFn)(AVIFILEREC*);
typedef int32_t(ZEBAVI40_CALL* DispInfoFn)(AVIFILEREC*, uint16_t, int32_t*, void*);
typedef int32_t(ZEBAVI40_CALL* DispFn)(AVIFILEREC*, uint16_t, void*, int32_t);

/* The export table, in ordinal order. */
static struct {
    WepFn wep;                           /* 1 */
    OpenFn open;                         /* 2 */
    StreamHeaderFn getStreamHeader;      /* 3 */
    StreamChunkFn getStreamFormat;       /* 4 */
    /* Format and data share one signature, so the compiler would not notice if these two members
       were swapped; the order and the names in Resolve keep them apart. */
    StreamChunkFn getStreamData;         /* 5 */
    ChunkInfoFn getChunkInfo;            /* 6 */
    ChunkFn getChunk;                    /* 7 */
    CreateStreamFn createStream;         /* 8 */
    WriteFormatFn writeStreamFormat;     /* 9 */
    WriteToStreamFn writeToStream;       /* 10 */
    WriteRecordFn writeRecord;           /* 11 */
    GetSoundFn getSound;                 /* 12 */
    UpdateSoundFn updateSound;           /* 13 */
    UpdateFileHeaderFn updateFileHeader; /* 14 */
    UpdateStreamFn updateStreamHeader;   /* 15 */
    UpdateStreamFn updateStreamFormat;   /* 16 */
    CloseFn close;                       /* 17 */
    DispInfoFn getDispChunkInfo;         /* 18 */
    DispFn getDispChunk;                 /* 19 */
} avi;

static int failures = 0;

/* Reports a failed condition and carries on, so one run can list several mismatches. Write and
   Read give up early only when the file cannot be opened. */
static void Check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

#ifdef _WIN32
/* A neutral function pointer type for Proc to return; each result is cast to its real signature in
   Resolve before it is called. */
typedef void (*AnyFn)(void);
static HMODULE module;
/* Starts at 1 and is only ever cleared, so one bad lookup is remembered while the remaining
   ordinals are still tried and reported. */
static int resolved = 1;

/* The function of an ordinal, which must be the function of its name. */
static AnyFn Proc(int ordinal, const char* name) {
    /* MAKEINTRESOURCEA puts the ordinal where a name pointer is expected, which GetProcAddress
       takes as a lookup by number. */
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    /* The test for NULL has to stand beside the comparison: if both lookups failed, the two NULLs
       would compare equal. */
    if (byOrdinal == NULL || byOrdinal != GetProcAddress(module, name)) {
        fprintf(stderr, "ordinal %d is not %s\n", ordinal, name);
        resolved = 0;
    }
    return (AnyFn)byOrdinal;
}

static int Resolve(void) {
    module = LoadLibraryA("ZEBAVI40.DLL");
    if (module == NULL) {
        fprintf(stderr, "LoadLibrary: error %lu\n", (unsigned long)GetLastError());
        return 0;
    }
    /* The casts silence the compiler, so nothing but the typedefs at the top ties each pointer to
       the library's real parameters and calling convention. Ordinal, name and member must be kept
       in step by hand. */
    avi.wep = (WepFn)Proc(1, "WEP");
    avi.open = (OpenFn)Proc(2, "AVIOPEN");
    avi.getStreamHeader = (StreamHeaderFn)Proc(3, "AVIGETSTREAMHEADER");
    avi.getStreamFormat = (StreamChunkFn)Proc(4, "AVIGETSTREAMFORMAT");
    avi.getStreamData = (StreamChunkFn)Proc(5, "AVIGETSTREAMDATA");
    avi.getChunkInfo = (ChunkInfoFn)Proc(6, "AVIGETCHUNKINFO");
    avi.getChunk = (ChunkFn)Proc(7, "AVIGETCHUNK");
    avi.createStream = (CreateStreamFn)Proc(8, "AVICREATESTREAM");
    avi.writeStreamFormat = (WriteFormatFn)Proc(9, "AVIWRITESTREAMFORMAT");
    avi.writeToStream = (WriteToStreamFn)Proc(10, "AVIWRITETOSTREAM");
    avi.writeRecord = (WriteRecordFn)Proc(11, "AVIWRITERECORD");
    avi.getSound = (GetSoundFn)Proc(12, "AVIGETSOUND");
    avi.updateSound = (UpdateSoundFn)Proc(13, "AVIUPDATESOUND");
    avi.updateFileHeader = (UpdateFileHeaderFn)Proc(14, "AVIUPDATEFILEHEADER");
    avi.updateStreamHeader = (UpdateStreamFn)Proc(15, "AVIUPDATESTREAMHEADER");
    avi.updateStreamFormat = (UpdateStreamFn)Proc(16, "AVIUPDATESTREAMFORMAT");
    avi.close = (CloseFn)Proc(17, "AVICLOSE");
    avi.getDispChunkInfo = (DispInfoFn)Proc(18, "AVIGETDISPCHUNKINFO");
    avi.getDispChunk = (DispFn)Proc(19, "AVIGETDISPCHUNK");
    /* Nothing lies past the table. */
    if (GetProcAddress(module, MAKEINTRESOURCEA(20)) != NULL) resolved = 0;
    return resolved;
}
#else
static int Resolve(void) {
    /* There are no casts in this branch, so the compiler checks each library declaration against
       its typedef. */
    avi.wep = WEP;
    avi.open = AVIOPEN;
    avi.getStreamHeader = AVIGETSTREAMHEADER;
    avi.getStreamFormat = AVIGETSTREAMFORMAT;
    avi.getStreamData = AVIGETSTREAMDATA;
    avi.getChunkInfo = AVIGETCHUNKINFO;
    avi.getChunk = AVIGETCHUNK;
    avi.createStream = AVICREATESTREAM;
    avi.writeStreamFormat = AVIWRITESTREAMFORMAT;
    avi.writeToStream = AVIWRITETOSTREAM;
    avi.writeRecord = AVIWRITERECORD;
    avi.getSound = AVIGETSOUND;
    avi.updateSound = AVIUPDATESOUND;
    avi.updateFileHeader = AVIUPDATEFILEHEADER;
    avi.updateStreamHeader = AVIUPDATESTREAMHEADER;
    avi.updateStreamFormat = AVIUPDATESTREAMFORMAT;
    avi.close = AVICLOSE;
    avi.getDispChunkInfo = AVIGETDISPCHUNKINFO;
    avi.getDispChunk = AVIGETDISPCHUNK;
    return 1;
}
#endif

/* The video format comes to 48 bytes. The sound size is odd, so RIFF's even alignment puts a
   padding byte after each sound chunk. The pieces must stay within the 64-byte buffers of Read. */
enum { kFrames = 5, kFrameSize = 4 * 4, kSoundSize = 11, kVideoFormat = 40 + 4 * 2 };

/* Byte i of piece `seed`: every piece of the file is told apart by its bytes. */
static void Fill(unsigned char* out, int count, int seed) {
    int i;
    /* The sum is cut to its low byte: seed 20 at i = 1 gives 620 + 7 = 627, stored as 115. Since
       31 is odd, seeds that differ modulo 256 give different first bytes. */
    for (i = 0; i < count; ++i)
        out[i] = (unsigned char)(seed * 31 + i * 7);
}

/* Gives Write its input and Read its expectation, so a value changed here changes both sides
   together. It describes the file as first created; the later updates are added by the callers. */
static void Headers(MainAVIHeader* main, AVIStreamHeader* video, AVIStreamHeader* sound) {
    /* Clearing the whole struct first matters because Read compares headers with memcmp, where a
       field left unset would differ at random. */
    memset(main, 0, sizeof *main);
    main->dwMicroSecPerFrame = 100000;
    main->dwFlags = AVIF_ISINTERLEAVED;
    main->dwTotalFrames = kFrames;
    main->dwStreams = 2;
    main->dwWidth = 4;
    main->dwHeight = 4;
    memset(video, 0, sizeof *video);
    video->fccType = AVI_FOURCC('v', 'i', 'd', 's');
    video->fccHandler = AVI_FOURCC('D', 'I', 'B', ' ');
    video->dwScale = 1;
    /* Rate over scale is 10 frames a second, which agrees with the 100000 microseconds per frame
       above. */
    video->dwRate = 10;
    video->dwLength = kFrames;
    video->rcFrame.right = 4;
    video->rcFrame.bottom = 4;
    memset(sound, 0, sizeof *sound);
    sound->fccType = AVI_FOURCC('a', 'u', 'd', 's');
    sound->dwScale = 1;
    sound->dwRate = 8000;
    sound->dwSampleSize = 1;
    /* With a sample size of 1 the length counts bytes: 5 * 11 = 55. */
    sound->dwLength = kFrames * kSoundSize;
}

static int Write(const char* path) {
    MainAVIHeader main;
    AVIStreamHeader video, sound;
    unsigned char format[kVideoFormat], wave[18], frame[kFrameSize], samples[kSoundSize];
    AVIFILEREC* file;
    int i;
    Headers(&main, &video, &sound);
    Fill(format, kVideoFormat, 1);
    Fill(wave, 18, 2);
    file = avi.open(path, MMIO_WRITE | MMIO_CREATE, &main, sizeof main);
    if (file == NULL) {
        fprintf(stderr, "cannot create %s\n", path);
        return 0;
    }
    /* Creating a stream returns its number, counted from 1; the writing and updating calls below
       use these numbers. */
    Check(avi.createStream(file, &video, sizeof video) == 1, "AVICREATESTREAM video");
    /* No stream number is passed, so each format has to be written directly after the stream it
       belongs to has been created. */
    Check(avi.writeStreamFormat(file, format, kVideoFormat) == AVI_WRITE_OK, "strf video");
    Check(avi.createStream(file, &sound, sizeof sound) == 2, "AVICREATESTREAM sound");
    Check(avi.writeStreamFormat(file, wave, 18) == AVI_WRITE_OK, "strf sound");
    for (i = 0; i < kFrames; ++i) {
        Fill(frame, kFrameSize, 10 + i);
        Fill(samples, kSoundSize, 20 + i);
        /* Frames 0, 2 and 4 go out as one record holding both chunks, frames 1 and 3 as two
           separate calls. Read expects the same chunks whichever way they were written. */
        if (i % 2 == 0)
            Check(avi.writeRecord(file, 1, AVI_KIND('d', 'b'), frame, kFrameSize, 2,
                                  AVI_KIND('w', 'b'), samples, kSoundSize) == AVI_WRITE_OK,
                  "AVIWRITERECORD");
        else
            Check(avi.writeToStream(file, 1, AVI_KIND('d', 'b'), frame, kFrameSize) ==
                          AVI_WRITE_OK &&
                      avi.writeToStream(file, 2, AVI_KIND('w', 'b'), samples, kSoundSize) ==
                          AVI_WRITE_OK,
                  "AVIWRITETOSTREAM");
    }
    /* The file is closed before it is opened again, so the updates work on a finished file. */
    Check(avi.close(file) == 0, "AVICLOSE");

    /* In place: the frame count, the sound stream's length, one sound chunk. */
    file = avi.open(path, MMIO_READWRITE, &main, sizeof main);
    if (file == NULL) {
        fprintf(stderr, "cannot reopen %s\n", path);
        return 0;
    }
    /* The reopening filled main from the file, so changing one field and writing the whole struct
       back keeps the rest, including the index flag that Read expects. */
    main.dwTotalFrames = kFrames + 1;
    Check(avi.updateFileHeader(file, &main, sizeof main) == AVI_WRITE_OK, "AVIUPDATEFILEHEADER");
    /* 55 + 1 = 56, a value Headers never produces, so Read can tell that the update reached the
       file. */
    sound.dwLength = kFrames * kSoundSize + 1;
    Check(avi.updateStreamHeader(file, 2, &sound, sizeof sound) == AVI_WRITE_OK,
          "AVIUPDATESTREAMHEADER");
    /* Only the last of the 18 bytes changes: Fill with seed 2 had put 0xB5 there. */
    wave[17] = 0x5A;
    Check(avi.updateStreamFormat(file, 2, wave, 18) == AVI_WRITE_OK, "AVIUPDATESTREAMFORMAT");
    Fill(samples, kSoundSize, 99);
    /* The chunk index 3 counts from 0 but the stream number 2 counts from 1, so this is the fourth
       sound chunk. Its new bytes have the same size as the old ones. */
    Check(avi.updateSound(file, 3, 2, AVI_KIND('w', 'b'), samples, kSoundSize) == AVI_WRITE_OK,
          "AVIUPDATESOUND");
    Check(avi.close(file) == 0, "AVICLOSE after the updates");
    /* Returns 1 even if checks failed; those are kept in failures, and 0 means that the file could
       not be opened. */
    return 1;
}

static int Read(const char* path) {
    MainAVIHeader main, expectedMain;
    AVIStreamHeader header, video, sound; /* the first 48 bytes are read back */
    unsigned char buffer[64], expected[64];
    int32_t headerSize = 0, formatSize = 0, extraSize = 0, length = 0;
    uint32_t flags = 0;
    uint16_t kind = 0;
    AVIFILEREC* file;
    int i;
    Headers(&expectedMain, &video, &sound);
    /* Headers leaves this flag out, yet the finished file carries it, so it is added to the
       expectation along with the two updated counts. */
    expectedMain.dwFlags |= AVIF_HASINDEX;
    expectedMain.dwTotalFrames = kFrames + 1;
    sound.dwLength = kFrames * kSoundSize + 1;
    file = avi.open(path, MMIO_READ, &main, sizeof main);
    if (file == NULL) {
        fprintf(stderr, "cannot open %s\n", path);
        return 0;
    }
    Check(memcmp(&main, &expectedMain, sizeof main) == 0, "main header");
    /* The reading functions count streams from 0, so the video stream that Write knew as 1 is 0
       here. The comparison stops at 48 bytes because the rest of header is not filled. */
    Check(avi.getStreamHeader(file, 0, &header, &headerSize, &formatSize, &extraSize) ==
                  AVI_READ_OK &&
              headerSize == 48 && formatSize == kVideoFormat && extraSize == 0 &&
              memcmp(&header, &video, 48) == 0,
          "video stream header");
    Check(avi.getStreamFormat(file, 0, buffer, kVideoFormat) == AVI_READ_OK, "video format");
    Fill(expected, kVideoFormat, 1);
    Check(memcmp(buffer, expected, kVideoFormat) == 0, "video format bytes");
    /* Write adds no strd chunk, which matches the extra size of 0 reported above. */
    Check(avi.getStreamData(file, 0, buffer, 1) == AVI_READ_NOTFOUND, "no strd");
    Check(avi.getStreamHeader(file, 1, &header, &headerSize, &formatSize, &extraSize) ==
                  AVI_READ_OK &&
              formatSize == 18 && memcmp(&header, &sound, 48) == 0,
          "sound stream header");
    Check(avi.getStreamFormat(file, 1, buffer, 18) == AVI_READ_OK, "sound format");
    Fill(expected, 18, 2);
    expected[17] = 0x5A;
    Check(memcmp(buffer, expected, 18) == 0, "sound format bytes");
    Check(avi.getStreamHeader(file, 2, &header, &headerSize, &formatSize, &extraSize) ==
              AVI_READ_NOTFOUND,
          "no third stream");
    for (i = 0; i < kFrames; ++i) {
        Check(avi.getChunkInfo(file, 0, i, &length, &flags, &kind) == 1 && length == kFrameSize &&
                  kind == AVI_KIND('d', 'b'),
              "AVIGETCHUNKINFO video");
        Check(avi.getChunk(file, 0, i, buffer, kFrameSize) == 1, "AVIGETCHUNK video");
        Fill(expected, kFrameSize, 10 + i);
        Check(memcmp(buffer, expected, kFrameSize) == 0, "video frame bytes");
        Check(avi.getChunk(file, 1, i, buffer, kSoundSize) == 1, "AVIGETCHUNK sound");
        /* Reaches the same chunk as the getChunk call before it, though that one names the sound
           stream 1 and this one 2. Here expected only holds the second copy, and it is refilled
           before the check against the known bytes. */
        Check(avi.getSound(file, (uint16_t)i, 2, AVI_KIND('w', 'b'), expected, kSoundSize) ==
                      AVI_WRITE_OK &&
                  memcmp(buffer, expected, kSoundSize) == 0,
              "AVIGETSOUND");
        /* Chunk 3 was replaced through updateSound with seed 99; the others keep the seed they
           were written with. */
        Fill(expected, kSoundSize, i == 3 ? 99 : 20 + i);
        Check(memcmp(buffer, expected, kSoundSize) == 0, "sound chunk bytes");
    }
    /* Valid indices run from 0 to 4, so 5 is the first one past the end. */
    Check(avi.getChunkInfo(file, 0, kFrames, &length, &flags, &kind) == 0, "no sixth frame");
    Check(avi.getDispChunkInfo(file, 0, &length, buffer) == 0, "no DISP chunk");
    Check(avi.getDispChunk(file, 0, buffer, 1) == 0, "no DISP data");
    Check(avi.close(file) == 0, "AVICLOSE");
    Check(avi.wep(0) == 1, "WEP");
    return 1;
}

int main(int argc, char** argv) {
    int ok;
    if (argc < 3) return 2;
    /* The pointers in avi are null until this succeeds, so it has to come before Write or Read. */
    if (!Resolve()) return 1;
    if (strcmp(argv[1], "write") == 0)
        ok = Write(argv[2]);
    else if (strcmp(argv[1], "read") == 0)
        ok = Read(argv[2]);
    else if (strcmp(argv[1], "both") == 0)
        ok = Write(argv[2]) && Read(argv[2]);
    else
        return 2;
    /* Exit status 1 covers both a file that could not be opened and failed checks; 2 is kept for
       wrong arguments. */
    if (!ok || failures > 0) return 1;
    puts("ok");
    return 0;
}
