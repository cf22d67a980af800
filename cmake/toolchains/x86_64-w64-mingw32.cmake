# 64-bit Windows with MinGW-w64; tests run under wine64.
#   cmake --preset windows-x64
# or: cmake -S . -B build/windows-x64 -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEBAVI_MINGW_TRIPLE x86_64-w64-mingw32)
set(ZEBAVI_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
