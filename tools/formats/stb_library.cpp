// The implementation of stb_image and stb_image_write, compiled once here
// with the configuration of stb_library.h.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "formats/stb_library.h"
