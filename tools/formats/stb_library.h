// stb_image and stb_image_write (Debian's libstb-dev), configured once for
// the tool: PNG and JPEG only, from and to memory (no stdio: the tool reads
// and writes files through its own sources and outputs), sides up to the
// tool's 32767. stb_library.cpp compiles their implementation; png_file.cpp
// and jpeg_file.cpp, the only other files that include this one, call them.
#pragma once

#include <cstdlib>

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// stb_image refuses larger sides itself; the callers bound the pixels too.
#define STBI_MAX_DIMENSIONS 32767
#define STBI_WRITE_NO_STDIO
// Zeroed memory: stb_image 2.27 reads tables a damaged JPEG picture never
// defined (a missing DQT), which would put whatever the heap held into the
// picture.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(block, size) realloc(block, size)
#define STBI_FREE(block) free(block)

#include <stb_image.h>
#include <stb_image_write.h>
