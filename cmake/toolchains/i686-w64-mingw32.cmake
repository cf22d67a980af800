# 32-bit Windows with MinGW-w64; tests run under the 32-bit wine (wine32:i386).
#   cmake --preset windows-x86
# or: cmake -S . -B build/windows-x86 -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ZEBAVI_MINGW_TRIPLE i686-w64-mingw32)
set(ZEBAVI_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# SSE2, which every processor that runs 32-bit Windows today has: the row
# kernels' 16-byte vectors live in registers, and floating point rounds as on
# x86-64 instead of in the x87's wider registers.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
