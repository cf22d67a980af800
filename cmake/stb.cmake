# Debian's libstb-dev (header-only): stb_image and stb_image_write read and
# write the tool's PNG and JPEG files, stb_easy_font draws the contact
# sheet's text. Only its own folder is added to the include path (as a
# system folder: the implementation compiles inside the headers, under their
# own warnings), so a cross build finds these headers without the build
# machine's /usr/include. Sets ZEBAVI_STB_INCLUDE_DIR.
find_path(ZEBAVI_STB_INCLUDE_DIR NAMES stb_image.h stb_image_write.h stb_easy_font.h
  PATHS /usr/include/stb /usr/local/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "the folder of stb_image.h, stb_image_write.h and stb_easy_font.h")
if(NOT ZEBAVI_STB_INCLUDE_DIR OR NOT EXISTS ${ZEBAVI_STB_INCLUDE_DIR}/stb_image_write.h
   OR NOT EXISTS ${ZEBAVI_STB_INCLUDE_DIR}/stb_easy_font.h)
  message(FATAL_ERROR "The tool needs stb's headers (stb_image.h, stb_image_write.h, "
    "stb_easy_font.h): install Debian's libstb-dev (scripts/install-deps), or set "
    "ZEBAVI_STB_INCLUDE_DIR to their folder.")
endif()
