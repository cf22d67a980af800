#!/usr/bin/env bash
# Whole-process times of the zebavi tool against ffmpeg doing the same job on
# the same files, timed with hyperfine in one run:
#   frames  zebavi frames F DIR           / ffmpeg -i F DIR/%06d.bmp  (8-bit BMPs)
#   make    zebavi make OUT DIR/*.bmp     / ffmpeg -i DIR/%06d.bmp -c:v rawvideo OUT
#   info    zebavi info F                 / ffprobe -show_streams F
# F: 500 frames of 320x240 palettized raw video and PCM, written by ffmpeg.
# Usage: bench/tool_vs_ffmpeg.sh [BUILD_DIR]   (default build/bench-run)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-run}
zebavi=$(realpath "$build/tools/zebavi")
for tool in ffmpeg ffprobe hyperfine; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zebavi-tool-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i "testsrc=size=320x240:rate=25" -f lavfi -i "sine=sample_rate=22050" \
  -frames:v 500 -shortest -pix_fmt pal8 -c:v rawvideo -c:a pcm_s16le "$work/in.avi"
mkdir "$work/bmp"
ffmpeg -v error -i "$work/in.avi" -start_number 0 "$work/bmp/%06d.bmp"

echo "== frames: 500 frames of 320x240 8-bit to BMP files"
hyperfine -N --warmup 1 --runs "${RUNS:-5}" \
  --prepare "rm -rf $work/out" \
  --command-name "zebavi frames" "$zebavi frames $work/in.avi $work/out" \
  --command-name "ffmpeg to bmp" "sh -c 'mkdir -p $work/out && ffmpeg -v error -i $work/in.avi $work/out/%06d.bmp'"
echo
echo "== make: 500 BMP files of 320x240 8-bit to an AVI file"
hyperfine --warmup 1 --runs "${RUNS:-5}" \
  --command-name "zebavi make" "$zebavi make $work/made.avi $work/bmp/*.bmp --fps 25" \
  --command-name "ffmpeg rawvideo" "ffmpeg -v error -y -framerate 25 -i $work/bmp/%06d.bmp -c:v rawvideo $work/ffmpeg.avi"
echo
echo "== info: headers and chunk counts of a 500-frame file"
hyperfine -N --warmup 2 --runs "${RUNS:-20}" \
  --command-name "zebavi info" "$zebavi info $work/in.avi" \
  --command-name "ffprobe" "ffprobe -v error -show_streams -count_packets $work/in.avi"
