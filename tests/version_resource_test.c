/* The version resources of the files named on the command line
 * (ZEBAVI40.DLL, zebavi.exe): VERSIONINFO's fixed part and its FileVersion
 * and ProductVersion strings give the version of zebavi40.h. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <zebavi40.h>

/* Returns 0 when the named string equals ZEBAVI40_VERSION_STRING, else 1 after a message. The
   query reads only the 0409 (US English), 04B0 (code page 1200, Unicode) string block. */
static int CheckString(const char* path, void* info, const char* name) {
    char query[64];
    char* text = NULL;
    UINT length = 0;
    snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", name);
    if (!VerQueryValueA(info, query, (void**)&text, &length) || text == NULL ||
        strcmp(text, ZEBAVI40_VERSION_STRING) != 0) {
        fprintf(stderr, "%s: %s is \"%s\", not \"%s\"\n", path, name, text ? text : "(none)",
                ZEBAVI40_VERSION_STRING);
        return 1;
    }
    return 0;
}

static int CheckFile(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    /* VerQueryValueA returns pointers into this buffer, so fixed and the strings hold only until
       the next file is loaded over it. */
    static char info[16384];
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    /* Each DWORD packs two 16-bit numbers, the first in the high word: 4.1 would give 0x00040001.
       The low word under the patch number stays 0, so a nonzero fourth number fails. */
    const DWORD high = (DWORD)ZEBAVI40_VERSION_MAJOR << 16 | ZEBAVI40_VERSION_MINOR;
    const DWORD low = (DWORD)ZEBAVI40_VERSION_PATCH << 16;
    if (size == 0 || size > sizeof info || !GetFileVersionInfoA(path, 0, size, info)) {
        fprintf(stderr, "%s: no version resource\n", path);
        return 1;
    }
    if (!VerQueryValueA(info, "\\", (void**)&fixed, &length) || length < sizeof *fixed ||
        fixed->dwSignature != 0xFEEF04BD || fixed->dwFileVersionMS != high ||
        fixed->dwFileVersionLS != low || fixed->dwProductVersionMS != high ||
        fixed->dwProductVersionLS != low) {
        fprintf(stderr, "%s: the fixed version is not %s\n", path, ZEBAVI40_VERSION_STRING);
        return 1;
    }
    /* The bitwise | runs both checks, so a wrong FileVersion does not hide a wrong ProductVersion;
       || would stop at the first. */
    return CheckString(path, info, "FileVersion") | CheckString(path, info, "ProductVersion");
}

int main(int argc, char** argv) {
    /* Without a file argument the run fails, since nothing was checked. */
    int failed = argc < 2;
    int i;
    for (i = 1; i < argc; ++i)
        failed |= CheckFile(argv[i]);
    if (!failed) puts("ok");
    return failed;
}
