"""Shared fixtures: the zebavi program, the demo movie it makes, and ffmpeg's
decode of a movie's video and audio, the reference the module is held to.

Environment: ZEBAVI_TOOL, the zebavi program (else the one on PATH);
ZEBAVI40_LIBRARY, the library the module loads (see zebavi40/library.py).
"""

import os
import shutil
import subprocess

import numpy as np
import pytest

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _program(name, variable=None):
    path = os.environ.get(variable) if variable else None
    path = path or shutil.which(name)
    if not path:
        pytest.fail(f"{name} is needed: put it on PATH" + (f" or set {variable}" if variable else ""))
    return path


@pytest.fixture(scope="session")
def zebavi():
    return _program("zebavi", "ZEBAVI_TOOL")


@pytest.fixture(scope="session")
def demo_movie(zebavi, tmp_path_factory):
    """The demo movie: 45 frames of 160 x 120, 8 bits, and a 16-bit tone, interleaved."""
    path = tmp_path_factory.mktemp("demo") / "demo.avi"
    subprocess.run([zebavi, "demo", str(path)], check=True, stdout=subprocess.DEVNULL)
    return path


def ffmpeg_frames(path, width, height, stream=0):
    """Every frame of a video stream as ffmpeg decodes it: (frames, height, width, 3) RGB."""
    out = subprocess.run([_program("ffmpeg"), "-v", "error", "-i", str(path), "-map",
                          f"0:v:{stream}", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    return np.frombuffer(out, np.uint8).reshape(-1, height, width, 3)


def ffmpeg_audio(path, sample_format, dtype, channels, stream=0):
    """An audio stream's samples as ffmpeg decodes them: (frames, channels)."""
    out = subprocess.run([_program("ffmpeg"), "-v", "error", "-i", str(path), "-map",
                          f"0:a:{stream}", "-f", sample_format, "-"],
                         check=True, capture_output=True).stdout
    return np.frombuffer(out, dtype).reshape(-1, channels)
