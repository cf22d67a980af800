#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a host
# project against it with find_package and with pkg-config.
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source/tests/install_consumer" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib" "$work/consumer/consumer"
"$work/consumer/consumer_static"
"$work/consumer/toolkit_host"
# Only what a host includes is installed: no test hooks, no inner headers.
if find "$work/prefix/include" -name "*test_hooks.h" -o -name "mmio.h" | grep .; then
  echo "installed a header that hosts must not see" >&2
  exit 1
fi
flags=$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs zebavi40)
cc "$source/tests/install_consumer/main.c" $flags -o "$work/pc_consumer"
LD_LIBRARY_PATH="$work/prefix/lib" "$work/pc_consumer"
