#!/usr/bin/env bash
# How long "zebavi info" takes on files of many display chunks, which it lists
# by asking AVIGETDISPCHUNKINFO for n = 0, 1, 2, ...: the time should grow
# with the count (the library goes on from the chunk it found last), not with
# its square. bench_display_chunks times the same listing inside one process,
# against a plain read of the file.
# Usage: bench/info_display_chunks.sh [ZEBAVI | BUILD_DIR]
#   (default build/release/tools/zebavi; bench/run passes its build folder)
set -euo pipefail
zebavi=${1:-build/release/tools/zebavi}
[ -d "$zebavi" ] && zebavi=$zebavi/tools/zebavi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp" <<'PY'
import struct, sys
# A 4 x 2 8-bit BMP, the frame of the movie.
bmp = b'BM' + struct.pack('<IHHI', 14 + 40 + 8 + 8, 0, 0, 14 + 40 + 8)
bmp += struct.pack('<IiiHHIIiiII', 40, 4, 2, 1, 8, 0, 8, 0, 0, 2, 0) + bytes(8) + bytes(8)
open(sys.argv[1] + '/f.bmp', 'wb').write(bmp)
PY
"$zebavi" make "$tmp/base.avi" "$tmp/f.bmp" >/dev/null
printf '%10s %10s\n' chunks seconds
for count in 1000 4000 16000 65535; do
  python3 - "$tmp/base.avi" "$tmp/disp.avi" "$count" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
disp = b'DISP' + struct.pack('<I', 8) + struct.pack('<I', 8) + b'data'
data += disp * int(sys.argv[3])
struct.pack_into('<I', data, 4, len(data) - 8)
open(sys.argv[2], 'wb').write(data)
PY
  start=$(date +%s.%N)
  "$zebavi" info "$tmp/disp.avi" >/dev/null
  end=$(date +%s.%N)
  printf '%10s %10.3f\n' "$count" "$(echo "$end - $start" | bc)"
done
