"""Reading through the module: headers, streams, chunks, frames and samples
of the demo movie against ffmpeg's decode and the zebavi program's report;
the library's failures as exceptions; where the library is found."""

import json
import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import zebavi40
from conftest import SOURCE_DIR, ffmpeg_audio, ffmpeg_frames


def test_headers_and_streams_are_those_the_tool_reports(zebavi, demo_movie):
    report = json.loads(subprocess.run([zebavi, "info", str(demo_movie), "--json"], check=True,
                                       capture_output=True, text=True).stdout)
    with zebavi40.open(demo_movie) as movie:
        main = movie.main_header
        for name, value in report["main_header"].items():
            if hasattr(main, name):
                assert getattr(main, name) == value, name
        assert [s.number for s in movie.streams] == [0, 1]
        for stream, reported in zip(movie.streams, report["streams"]):
            header = stream.header
            assert (header.type, header.flags, header.scale, header.rate, header.start,
                    header.length, header.suggested_buffer_size, header.sample_size) == (
                reported["type"], reported["flags"], reported["scale"], reported["rate"],
                reported["start"], reported["length"], reported["suggested_buffer_size"],
                reported["sample_size"])
            assert len(stream.format) == reported["format_size"]
            assert len(movie.chunks(stream.number)) == reported["chunks"]["count"]
        video, audio = movie.streams
        assert (video.type, audio.type) == ("vids", "auds")
        assert video.audio_format is None and audio.video_format is None
        fmt = video.video_format
        assert (fmt.width, fmt.height, fmt.bit_count, fmt.top_down) == (160, 120, 8, False)
        assert fmt.palette.shape == (256, 3)
        assert audio.audio_format == zebavi40.WaveFormat.pcm(22050, 1, 16)
        assert video.header.frame is None  # the library returns 48 bytes of strh


def test_frames_are_ffmpegs(demo_movie):
    with zebavi40.open(demo_movie) as movie:
        frames = list(movie.video_frames())
        assert movie.frame_count() == len(frames) == 45
    assert all(f.shape == (120, 160, 3) and f.dtype == np.uint8 for f in frames)
    np.testing.assert_array_equal(np.stack(frames), ffmpeg_frames(demo_movie, 160, 120))


def test_audio_is_ffmpegs_and_the_chunks_bytes(demo_movie):
    with zebavi40.open(demo_movie) as movie:
        samples = movie.audio()
        chunks = b"".join(movie.chunk(1, n) for n in range(len(movie.chunks(1))))
    assert samples.dtype == np.int16 and samples.shape == (66150, 1)
    np.testing.assert_array_equal(samples, ffmpeg_audio(demo_movie, "s16le", "<i2", 1))
    assert samples.astype("<i2").tobytes() == chunks


def test_chunks_by_stream_and_number(demo_movie):
    with zebavi40.open(demo_movie) as movie:
        video = movie.chunks(0)
        assert [c.number for c in video] == list(range(45))
        assert {(c.stream, c.kind, c.length) for c in video} == {(0, "db", 160 * 120)}
        assert len(movie.chunk(0, 44)) == 160 * 120
        with pytest.raises(IndexError):
            movie.chunk(0, 45)
        assert movie.chunks(7) == []  # no such stream: no chunks
        assert movie.display_chunks() == []


def test_stream_choice_and_closed_movie(demo_movie):
    movie = zebavi40.open(demo_movie)
    assert movie.stream("auds").number == 1
    with pytest.raises(zebavi40.Error, match="is not 'vids'"):
        next(movie.video_frames(1))
    with pytest.raises(zebavi40.Error, match="no stream 2"):
        movie.audio(2)
    movie.close()
    movie.close()  # closing twice is harmless
    with pytest.raises(ValueError, match="closed"):
        movie.chunks(0)


def test_open_failures(tmp_path):
    with pytest.raises(FileNotFoundError):
        zebavi40.open(tmp_path / "missing.avi")
    text = tmp_path / "text.avi"
    text.write_bytes(b"not a RIFF file at all")
    with pytest.raises(zebavi40.Error) as caught:
        zebavi40.open(text)
    assert (caught.value.function, caught.value.result) == ("AVIOPEN", 0)


def test_a_chunk_the_index_misplaces_raises_the_librarys_result(demo_movie, tmp_path):
    # The first video chunk's id changed in the file while idx1 still names it
    # "00db": AVIGETCHUNK finds another id at the offset and gives 102.
    damaged = tmp_path / "damaged.avi"
    data = bytearray(demo_movie.read_bytes())
    at = data.index(b"00db")
    data[at:at + 4] = b"00dx"
    damaged.write_bytes(bytes(data))
    with zebavi40.open(damaged) as movie:
        with pytest.raises(zebavi40.Error) as caught:
            movie.chunk(0, 0)
        assert (caught.value.function, caught.value.result) == ("AVIGETCHUNK", 102)
        assert len(movie.chunk(0, 1)) == 160 * 120


def test_in_place_updates(demo_movie, tmp_path):
    copy = tmp_path / "copy.avi"
    shutil.copyfile(demo_movie, copy)
    with zebavi40.open(copy, writable=True) as movie:
        main = movie.main_header
        main.initial_frames = 3
        movie.update_main_header(main)
        header = movie.streams[1].header
        header.quality = 7000
        movie.update_stream_header(1, header)
    with zebavi40.open(copy) as movie:
        assert movie.main_header.initial_frames == 3
        assert movie.streams[1].header.quality == 7000
    with zebavi40.open(copy) as movie:  # read only: the library refuses the write
        with pytest.raises(zebavi40.Error) as caught:
            movie.update_main_header(movie.main_header)
        assert caught.value.result == 2


def test_the_version_is_the_headers():
    with open(os.path.join(SOURCE_DIR, "include", "zebavi40.h")) as header:
        version = re.search(r'#define ZEBAVI40_VERSION_STRING "([^"]+)"', header.read()).group(1)
    assert zebavi40.__version__ == version


def test_the_library_beside_the_module_is_found(tmp_path):
    # A copy of the package with the library in it, and no ZEBAVI40_LIBRARY.
    package = tmp_path / "zebavi40"
    shutil.copytree(os.path.dirname(zebavi40.__file__), package,
                    ignore=shutil.ignore_patterns("__pycache__", "libzebavi40*"))
    shutil.copy(zebavi40.library_path(), package / "libzebavi40.so.0")
    env = {k: v for k, v in os.environ.items() if k != "ZEBAVI40_LIBRARY"}
    env["PYTHONPATH"] = str(tmp_path)
    found = subprocess.run([sys.executable, "-c",
                            "import zebavi40; print(zebavi40.library_path())"],
                           check=True, capture_output=True, text=True, env=env,
                           cwd=tmp_path).stdout.strip()
    assert found == str(package / "libzebavi40.so.0")


def test_the_library_on_the_loaders_path_is_found(tmp_path):
    # No ZEBAVI40_LIBRARY and none beside the module: the dynamic loader's
    # search, here through LD_LIBRARY_PATH, as for an installed prefix.
    package = tmp_path / "zebavi40"
    shutil.copytree(os.path.dirname(zebavi40.__file__), package,
                    ignore=shutil.ignore_patterns("__pycache__", "libzebavi40*"))
    env = {k: v for k, v in os.environ.items() if k != "ZEBAVI40_LIBRARY"}
    env.update(PYTHONPATH=str(tmp_path), LD_LIBRARY_PATH=os.path.dirname(zebavi40.library_path()))
    found = subprocess.run([sys.executable, "-c",
                            "import zebavi40; print(zebavi40.library_path())"],
                           check=True, capture_output=True, text=True, env=env,
                           cwd=tmp_path).stdout.strip()
    assert os.path.basename(found).startswith("libzebavi40.so")
    assert not found.startswith(str(package))


def test_a_library_that_is_not_there_is_named(tmp_path):
    env = dict(os.environ, ZEBAVI40_LIBRARY=str(tmp_path / "none.so"))
    result = subprocess.run([sys.executable, "-c",
                             "import zebavi40\ntry:\n zebavi40.open('x.avi')\n"
                             "except zebavi40.LibraryNotFoundError as e: print(e)"],
                            capture_output=True, text=True, env=env, cwd=tmp_path)
    assert "ZEBAVI40_LIBRARY" in result.stdout and "none.so" in result.stdout
