#!/usr/bin/env bash
# Times whole processes reading every chunk of an AVI file: this library
# (bench_read --walk: every chunk of streams 0 and 1 through AVIGETCHUNKINFO
# and AVIGETCHUNK, in time order) against ffmpeg demuxing the same file
# (ffmpeg -v error -i F -map 0 -c copy -f null -), with cat as the floor.
#
# The files are written by ffmpeg itself, raw video and PCM, and kept below
# 1 GiB so that ffmpeg writes them as one RIFF form:
#   100,000 frames of 8 KiB (gray 128x64) with 2 KiB sound chunks
#    15,000 frames of 64 KiB (gray 256x256) with 2 KiB sound chunks
#
# Usage: bench/read_vs_ffmpeg.sh [BUILD_DIR]   (default build/release-bench,
# configured with -DCMAKE_BUILD_TYPE=Release -DZEBAVI_BUILD_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release-bench}
if [ ! -x "$build/bench/bench_read" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEBAVI_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target bench_read >/dev/null
fi
walker=$(realpath "$build/bench/bench_read")
for tool in ffmpeg hyperfine; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zebavi-vs-ffmpeg-XXXXXX")
trap 'rm -rf "$work"' EXIT

make_file() { # name, frames, size, sound sample rate (25 frames/s: 2 KiB chunks at 25600)
  ffmpeg -v error -y -f lavfi -i "testsrc=size=$3:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=$4" -frames:v "$2" -shortest \
    -c:v rawvideo -pix_fmt gray -c:a pcm_s16le "$work/$1"
}

for shape in "8k 100000 128x64 25600" "64k 15000 256x256 25600"; do
  set -- $shape
  file="$work/$1.avi"
  echo "== $1 chunks: $2 frames of $3 gray, PCM at $4 Hz"
  make_file "$1.avi" "$2" "$3" "$4"
  ls -l "$file" | awk '{print "   file size:", $5, "bytes"}'
  "$walker" --walk "$file" || { echo "bench_read --walk failed on $file"; exit 1; }
  hyperfine -N --warmup 2 --runs 10 \
    --command-name "zebavi40 AVIGETCHUNK walk" "$walker --walk $file" \
    --command-name "ffmpeg demux (-c copy -f null)" "ffmpeg -v error -i $file -map 0 -c copy -f null -" \
    --command-name "cat" "cat $file"
  rm -f "$file"
done
