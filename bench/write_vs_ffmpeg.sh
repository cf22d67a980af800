#!/usr/bin/env bash
# Whole-process muxing time: the library (bench/write_movie.c) writing raw
# 8-bit frames and PCM into an AVI file, plain and as records, against
# `ffmpeg -i F -map 0 -c copy out.avi` remuxing an AVI file F of the same
# frames and samples. Timed with hyperfine in one run; the output directory
# holds the inputs and outputs (default: a temporary folder).
# Usage: bench/write_vs_ffmpeg.sh [BUILD_DIR (default build/rel)] [SECONDS (default 120)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/rel}
seconds=${2:-120}
width=320 height=240 fps=25 rate=22050
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -std=c99 -Wall -Wextra -Werror -Iinclude bench/write_movie.c -o "$work/write_movie" \
   "$build/libzebavi40.so" -Wl,-rpath,"$(realpath "$build")"

# F: palettized raw video and PCM from ffmpeg's test sources; then the same
# frames and samples as raw files for the library's muxer.
ffmpeg -v error -f lavfi -i "testsrc=size=${width}x${height}:rate=$fps" \
       -f lavfi -i "sine=frequency=440:sample_rate=$rate" -t "$seconds" \
       -pix_fmt pal8 -c:v rawvideo -c:a pcm_s16le -ac 1 "$work/in.avi"
ffmpeg -v error -i "$work/in.avi" -map 0:v -c copy -f rawvideo "$work/video.raw"
ffmpeg -v error -i "$work/in.avi" -map 0:a -c copy -f s16le "$work/audio.raw"
echo "input: $(stat -c %s "$work/in.avi") bytes, $((seconds * fps)) frames"

lib="$work/write_movie $work/lib.avi $work/video.raw $width $height $fps $work/audio.raw $rate"
# Outputs are deleted before each run, so that no run pays for truncating the last one's.
hyperfine --warmup 1 --runs "${RUNS:-10}" --export-json "$work/times.json" \
  --prepare "rm -f $work/lib.avi $work/ffmpeg.avi" \
  -n ffmpeg-copy "ffmpeg -v error -y -i $work/in.avi -map 0 -c copy $work/ffmpeg.avi" \
  -n zebavi-plain "$lib" \
  -n zebavi-records "$lib records"
python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
for name in ("zebavi-plain", "zebavi-records"):
    print(f"{name}: {r[name]*1e3:.1f} ms, ffmpeg-copy {r['ffmpeg-copy']*1e3:.1f} ms, "
          f"ratio ffmpeg/zebavi = {r['ffmpeg-copy']/r[name]:.2f}")
PY
# The library's output plays: ffprobe counts its frames.
ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
        -of csv=p=0 "$work/lib.avi"
