#!/usr/bin/env bash
# Whole-process times of "zebavi repair" against ffmpeg copying the streams
# of the same damaged file into a new one, run in turn (zebavi, ffmpeg, ...)
# by bench/pairwise_times.py, which prints the median of the pairwise ratios
# ffmpeg time / zebavi time (above 1: zebavi is faster) with their spread:
#   repair  zebavi repair CUT -o OUT   / ffmpeg -i CUT -c copy OUT
# CUT: 5,200 frames of 320x240 24-bit raw video written by ffmpeg (1.2 GB,
# OpenDML), cut at 80% of its size (no index, the last chunk cut short) with
# its form size 0: a file whose writer stopped. Repair walks the chunk
# headers, has the system copy the bytes it keeps, settles the sizes and
# appends an index; ffmpeg reads every chunk without an index and writes a
# new file. Each output is removed before each run (not timed). Needs 4 GB
# of room.
# Usage: [taskset -c 8-11] bench/repair_vs_ffmpeg.sh [BUILD_DIR]   (default build/bench-run)
# RUNS=N sets the pairs timed (9).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-run}
zebavi=$(realpath "$build/tools/zebavi")
pairs="python3 $(realpath bench/pairwise_times.py)"
for tool in ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zebavi-repair-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== repair: a 1.2 GB file of 320x240 24-bit cut at 80%, whose writer stopped"
free=$(df -Pk . | awk 'NR == 2 {print int($4 / 1048576)}')
if [ "$free" -lt 4 ]; then
  echo "   left out: 4 GB needed, $free GB free"
  exit 0
fi
ffmpeg -v error -f lavfi -i "testsrc=size=320x240:rate=25" -frames:v 5200 -pix_fmt bgr24 \
  -c:v rawvideo in.avi
size=$(stat -c %s in.avi)
head -c $((size * 4 / 5)) in.avi > cut.avi
rm in.avi
# The form size a writer leaves until it closes the file.
printf '\0\0\0\0' | dd of=cut.avi bs=1 seek=4 conv=notrunc status=none
sync cut.avi # on disk before the first run, which then has the disk to itself
RUNS=${RUNS:-9} $pairs "zebavi repair" "$zebavi repair -q cut.avi -o fixed.avi" "rm -f fixed.avi" \
  "ffmpeg" "ffmpeg -v quiet -y -i cut.avi -c copy ffmpeg.avi" "rm -f ffmpeg.avi"
