#!/usr/bin/env bash
# Whole-process times of "zebavi repair" against ffmpeg copying the streams
# of the same damaged file into a new one, timed with hyperfine in one run:
#   repair  zebavi repair CUT -o OUT   / ffmpeg -i CUT -c copy OUT
# CUT: 500 frames of 320x240 palettized raw video and PCM, written by ffmpeg,
# cut at 80% of its size (no idx1, the last chunk cut short) with its form
# size 0: a file whose writer stopped. Repair walks the chunk headers, copies
# the file, settles the sizes and appends an index; ffmpeg reads every chunk
# without an index and writes a new file.
# Usage: bench/repair_vs_ffmpeg.sh [BUILD_DIR]   (default build/bench-run)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-run}
zebavi=$(realpath "$build/tools/zebavi")
for tool in ffmpeg hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zebavi-repair-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i "testsrc=size=320x240:rate=25" -f lavfi -i "sine=sample_rate=22050" \
  -frames:v 500 -shortest -pix_fmt pal8 -c:v rawvideo -c:a pcm_s16le "$work/in.avi"
python3 - "$work/in.avi" "$work/cut.avi" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data = data[:len(data) * 4 // 5]
data[4:8] = bytes(4)  # the form size a writer leaves until it closes the file
open(sys.argv[2], 'wb').write(data)
PY

echo "== repair: a 500-frame file of 320x240 8-bit whose writer stopped"
hyperfine -N --warmup 2 --runs "${RUNS:-10}" \
  --command-name "zebavi repair" "$zebavi repair $work/cut.avi -o $work/fixed.avi" \
  --command-name "ffmpeg copy" "ffmpeg -v quiet -y -i $work/cut.avi -c copy $work/ffmpeg.avi"
