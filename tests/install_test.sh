#!/usr/bin/env bash
# The installed package as hosts take it in. `prefix` installs the build and
# moves the result to another folder (nothing in it may name where it was
# installed); every other step builds a host in a fresh folder against that
# prefix only: CMake finds nothing but its package, pkg-config nothing but
# its .pc files. The hosts are the README's own code blocks
# (cmake/readme_files.cmake) and the projects under tests/install_hosts.
#
# Usage: install_test.sh STEP BUILD_DIR SOURCE_DIR WORK_DIR
#   STEP: prefix, installed-files, package-version, cmake-host, makefile-host,
#         toolkit-host, toolkit-header
# Environment: ZEBAVI_VERSION, ZEBAVI_CONFIG (build type, lower case),
#   ZEBAVI_LIBDIR (CMAKE_INSTALL_LIBDIR), ZEBAVI_TOOLS (1 when the tool is built).
set -euo pipefail
step=$1 build=$2 source=$3 work=$4
prefix=$work/prefix
fail() {
  echo "install test ($step): $*" >&2
  exit 1
}

# A fresh folder for this step, holding the README's files when asked.
fresh() {
  rm -rf "${work:?}/$step"
  mkdir -p "$work/$step"
  cd "$work/$step"
}
readme_files() {
  cmake -DREADME="$source/README.md" -DOUT_DIR="$work/$step/readme" \
    -P "$source/cmake/readme_files.cmake" >/dev/null
}
host_cmake() { # source folder, build folder, extra arguments...
  local from=$1 to=$2
  shift 2
  cmake -S "$from" -B "$to" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >cmake.log 2>&1 || { cat cmake.log >&2; fail "configure $from"; }
  cmake --build "$to" >build.log 2>&1 || { cat build.log >&2; fail "build $from"; }
}
export PKG_CONFIG_LIBDIR=$prefix/$ZEBAVI_LIBDIR/pkgconfig
unset PKG_CONFIG_PATH

# What the README's C programs make and print: write_movie's three frames of
# 4 x 2 pixels, read back by read_movie.
expected_listing=$'4x2, 3 frames, 1 streams\nstream 0: vids, 3 chunks, 72 bytes'
run_c_hosts() { # folder holding read_movie and write_movie
  "$1/write_movie" movie.avi || fail "write_movie failed"
  local listing
  listing=$(LD_LIBRARY_PATH="$prefix/$ZEBAVI_LIBDIR" "$1/read_movie" movie.avi) ||
    fail "read_movie failed"
  [ "$listing" = "$expected_listing" ] || fail "read_movie printed: $listing"
  # write_movie holds the static library, read_movie needs the shared one.
  if readelf -d "$1/write_movie" | grep -q 'libzebavi40'; then
    fail "write_movie needs libzebavi40.so"
  fi
  readelf -d "$1/read_movie" | grep -q 'NEEDED.*libzebavi40\.so\.0' ||
    fail "read_movie does not link libzebavi40.so.0"
}

case $step in
prefix)
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$build" --prefix "$work/staged" >/dev/null
  mv "$work/staged" "$prefix"
  ;;
installed-files)
  fresh
  sed -e '/^#/d' -e "s|@LIBDIR@|$ZEBAVI_LIBDIR|" -e "s|@VERSION@|$ZEBAVI_VERSION|" \
    -e "s|@CONFIG@|$ZEBAVI_CONFIG|" "$source/tests/install_files.txt" |
    { if [ "$ZEBAVI_TOOLS" = 1 ]; then cat; else grep -v -e '^bin/' -e '^share/'; fi; } | sort >expected.txt
  (cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >installed.txt
  diff -u expected.txt installed.txt || fail "the installed files differ from tests/install_files.txt"
  ;;
man-page)
  # `man zebavi` after the install: the page the help made, every command in it.
  fresh
  [ "$ZEBAVI_TOOLS" = 1 ] || exit 0
  page=$(MANPATH="$prefix/share/man" MANWIDTH=100 man zebavi 2>&1) || fail "man zebavi: $page"
  for command in $("$prefix/bin/zebavi" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p'); do
    grep -q "usage: zebavi $command " <<<"$page" || fail "the man page lacks $command"
  done
  grep -q "exit status" <<<"$page" || fail "the man page lacks the exit status"
  grep -q "zebavi $ZEBAVI_VERSION" <<<"$page" || fail "the man page lacks the version"
  ;;
completion)
  # The installed bash completion: commands, a command's options, files.
  fresh
  [ "$ZEBAVI_TOOLS" = 1 ] || exit 0
  cd "$work"
  touch frame.bmp
  complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zebavi
             printf "%s\n" "${COMPREPLY[@]}"' complete \
      "$prefix/share/bash-completion/completions/zebavi" "$prefix/bin/zebavi" "$@"
  }
  [ "$(complete_words ma)" = make ] || fail "the commands: $(complete_words ma)"
  complete_words make --fp | grep -qx -- --fps || fail "make's options: $(complete_words make --fp)"
  complete_words repair -o | grep -qx -- -o || fail "repair's -o"
  [ "$(complete_words make out.avi fr)" = frame.bmp ] || fail "file names"
  [ -z "$(complete_words make --fps '')" ] || fail "a rate is no file"
  [ "$(complete_words help in)" = info ] || fail "help's commands"
  ;;
package-version)
  fresh
  host_cmake "$source/tests/install_hosts/version" build -DVERSION="$ZEBAVI_VERSION"
  [ "$(pkg-config --modversion zebavi40)" = "$ZEBAVI_VERSION" ] || fail "zebavi40.pc's version"
  [ "$(pkg-config --modversion zebavi40-toolkit)" = "$ZEBAVI_VERSION" ] ||
    fail "zebavi40-toolkit.pc's version"
  ;;
cmake-host)
  # The README's C host project declares LANGUAGES C only: the static
  # library's link interface brings the C++ runtime.
  fresh
  readme_files
  host_cmake readme/c-host build
  grep -q 'LANGUAGES C)' readme/c-host/CMakeLists.txt || fail "the README's C host is not C only"
  run_c_hosts build
  ;;
makefile-host)
  fresh
  readme_files
  make -C readme/c-host >make.log 2>&1 || { cat make.log >&2; fail "make"; }
  run_c_hosts readme/c-host
  ;;
toolkit-host)
  # The README's toolkit host, by CMake with a C++14 default that the
  # target's cxx_std_17 raises, and by its Makefile through pkg-config.
  fresh
  readme_files
  host_cmake readme/toolkit-host build -DCMAKE_CXX_STANDARD=14 -DCMAKE_CXX_EXTENSIONS=OFF
  grep -q -- '-std=c++17' build/compile_commands.json || fail "the toolkit's C++17 was not asked for"
  expected='occupied: 8x8 at (20, 10)'
  [ "$(build/sprites)" = "$expected" ] || fail "sprites (CMake) printed: $(build/sprites)"
  make -C readme/toolkit-host >make.log 2>&1 || { cat make.log >&2; fail "make"; }
  [ "$(readme/toolkit-host/sprites)" = "$expected" ] || fail "sprites (make) printed something else"
  ;;
toolkit-header)
  # The toolkit's header stands alone in C++17, beside the C header, and
  # holds nothing of the library's insides.
  fresh
  header=$prefix/include/zebavi40/toolkit.h
  for order in "zebavi40/toolkit.h zebavi40.h" "zebavi40.h zebavi40/toolkit.h"; do
    for h in $order; do echo "#include <$h>"; done >both.cpp
    c++ -std=c++17 -Wall -Wextra -Werror -pedantic -fsyntax-only -I"$prefix/include" both.cpp ||
      fail "$order does not compile as C++17"
  done
  if grep -n -E 'HandleTable|LockedBlock|DibLock|DeviceBitmap\b|PaletteObject|PaletteTable|std::mutex|test_hooks|#include "' "$header"; then
    fail "the toolkit's header shows the library's insides (above)"
  fi
  ;;
*)
  fail "no such step"
  ;;
esac
echo "install test ($step): passed"
