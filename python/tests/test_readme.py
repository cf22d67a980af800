"""The README's Python example, as the README shows it, run on the demo movie."""

import os
import re
import subprocess
import sys

import numpy as np

import zebavi40
from conftest import SOURCE_DIR, ffmpeg_frames


def readme_file(name):
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    match = re.search(r"<!-- file: " + re.escape(name) + r" -->\n```[a-z]*\n(.*?\n)```", text,
                      re.DOTALL)
    assert match, f"README.md has no block named {name}"
    return match.group(1)


def test_the_readme_example_reads_and_writes_the_demo_movie(demo_movie, tmp_path):
    script = tmp_path / "example.py"
    script.write_text(readme_file("python/example.py"))
    out = tmp_path / "darker.avi"
    printed = subprocess.run([sys.executable, str(script), str(demo_movie), str(out)],
                             check=True, capture_output=True, text=True).stdout
    assert printed.splitlines() == ["160x120, 45 frames", "stream 0: vids, 45 chunks",
                                    "stream 1: auds, 45 chunks"]
    with zebavi40.open(demo_movie) as movie:
        darker = np.stack(list(movie.video_frames())) // 2
        samples = movie.audio()
    with zebavi40.open(out) as copy:
        assert copy.streams[0].video_format.bit_count == 24
        np.testing.assert_array_equal(np.stack(list(copy.video_frames())), darker)
        np.testing.assert_array_equal(copy.audio(), samples)
    np.testing.assert_array_equal(ffmpeg_frames(out, 160, 120), darker)
