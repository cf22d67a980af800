# Shared part of the MinGW-w64 toolchain files: Debian's cross compilers of
# the posix thread model (the win32 model of GCC 12 has no std::thread or
# std::mutex), the target's own libraries only, and Wine to run what is built.
# Set ZEBAVI_MINGW_TRIPLE and ZEBAVI_WINE_LOADER before including this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ZEBAVI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEBAVI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEBAVI_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${ZEBAVI_MINGW_TRIPLE}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEBAVI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread are linked in, so the DLL and the programs
# run without MinGW's own DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# ctest and test discovery run the programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEBAVI_WINE_LOADER})
