#!/usr/bin/env bash
# Whole-process times of the zebavi tool against ffmpeg doing the same job on
# the same files, run in turn (zebavi, ffmpeg, zebavi, ...) by
# bench/pairwise_times.py, which prints the median of the pairwise ratios
# ffmpeg time / zebavi time (above 1: zebavi is faster) with their spread:
#   make    zebavi make OUT DIR/*.bmp       / ffmpeg -framerate 25 -i DIR/%06d.bmp -c:v rawvideo OUT
#           2,000 BMP files of 640x480 24-bit (1.84 GB)
#   frames  zebavi frames F DIR             / ffmpeg -i F -c:v bmp DIR/%06d.bmp
#           5,200 frames of 320x240 24-bit (1.2 GB, OpenDML, written by ffmpeg)
#   sheet   zebavi sheet F OUT.bmp          / ffmpeg -i F -vf select,scale,tile OUT.bmp
#           12 frames of 2,000 of 640x480: 24-bit raw (1.84 GB, ffmpeg), RLE8
#           (zebavi make --codec rle8, a key frame every 30) and MJPEG (ffmpeg)
#   info    zebavi info F                   / ffprobe -show_streams -count_packets F
#           500 frames of 320x240 8-bit and PCM (ffmpeg)
# Every output is removed before each run (not timed), so that each run
# writes a new file, as a first run does; inputs are on disk before the
# first run (sync), so that no run shares the disk with their writing. Each
# row needs room for its inputs and two outputs (make: 5.6 GB); one without
# is left out.
# Usage: [taskset -c 8-11] bench/tool_vs_ffmpeg.sh [BUILD_DIR]   (default build/bench-run)
# RUNS=N sets the pairs timed per row (7).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-run}
zebavi=$(realpath "$build/tools/zebavi")
pairs="python3 $(realpath bench/pairwise_times.py)"
for tool in ffmpeg ffprobe python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zebavi-tool-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

room() { # GB needed: false, with a line, when the disk has less
  local free
  free=$(df -Pk . | awk 'NR == 2 {print int($4 / 1048576)}')
  [ "$free" -ge "$1" ] || { echo "   left out: $1 GB needed, $free GB free"; return 1; }
}

echo "== make: 2,000 BMP files of 640x480 24-bit to an AVI file"
if room 6; then
  mkdir bmp
  ffmpeg -v error -f lavfi -i "testsrc=size=640x480:rate=25" -frames:v 2000 -pix_fmt bgr24 \
    -start_number 0 bmp/%06d.bmp
  sync bmp/*.bmp
  $pairs "zebavi make" "$zebavi make -q made.avi bmp/*.bmp --fps 25" "rm -f made.avi" \
    "ffmpeg" "ffmpeg -v error -y -framerate 25 -i bmp/%06d.bmp -c:v rawvideo ffmpeg.avi" \
    "rm -f ffmpeg.avi"
  rm -rf bmp made.avi ffmpeg.avi
fi
echo
echo "== frames: 5,200 frames of 320x240 24-bit to BMP files"
if room 4; then
  ffmpeg -v error -f lavfi -i "testsrc=size=320x240:rate=25" -frames:v 5200 -pix_fmt bgr24 \
    -c:v rawvideo in.avi
  sync in.avi
  $pairs "zebavi frames" "$zebavi frames -q in.avi out" "rm -rf out" \
    "ffmpeg" "ffmpeg -v error -i in.avi -c:v bmp out/%06d.bmp" "rm -rf out && mkdir out"
  rm -rf in.avi out
fi
echo
echo "== sheet: 12 frames of 2,000 of 640x480"
if room 3; then
  # The frames ffmpeg selects are those the sheet shows: k x 1999 / 11.
  select=$(python3 -c "print('+'.join(f'eq(n\\\\,{k * 1999 // 11})' for k in range(12)))")
  sheet() { # label, file
    $pairs "zebavi sheet, $1" "$zebavi sheet -q $2 sheet.bmp" "rm -f sheet.bmp" \
      "ffmpeg" "ffmpeg -v error -y -i $2 -vf select='$select',scale=160:120,tile=4x3 -frames:v 1 ffmpeg.bmp" \
      "rm -f ffmpeg.bmp"
  }
  ffmpeg -v error -f lavfi -i "testsrc=size=640x480:rate=25" -frames:v 2000 -pix_fmt bgr24 \
    -c:v rawvideo raw.avi
  sync raw.avi
  sheet "24-bit raw, 1.84 GB" raw.avi
  rm -f raw.avi
  mkdir bmp8
  ffmpeg -v error -f lavfi -i "testsrc=size=640x480:rate=25" -frames:v 2000 -pix_fmt pal8 \
    -start_number 0 bmp8/%06d.bmp
  "$zebavi" make -q rle.avi bmp8/*.bmp --codec rle8
  rm -rf bmp8
  sync rle.avi
  sheet "RLE8" rle.avi
  ffmpeg -v error -f lavfi -i "testsrc=size=640x480:rate=25" -frames:v 2000 -c:v mjpeg -q:v 3 \
    mjpeg.avi
  sync mjpeg.avi
  sheet "MJPEG" mjpeg.avi
  rm -f rle.avi mjpeg.avi sheet.bmp ffmpeg.bmp
fi
echo
echo "== info: headers and chunk counts of a 500-frame file"
ffmpeg -v error -f lavfi -i "testsrc=size=320x240:rate=25" -f lavfi -i "sine=sample_rate=22050" \
  -frames:v 500 -shortest -pix_fmt pal8 -c:v rawvideo -c:a pcm_s16le small.avi
RUNS=${RUNS:-20} $pairs "zebavi info" "$zebavi info small.avi" "" \
  "ffprobe" "ffprobe -v error -show_streams -count_packets small.avi" ""
