"""Writing through the module: the demo movie copied stream for stream and
record for record, movies of 8 bits with palette changes and of 24 bits in
both row orders, PCM audio, each read back by ffmpeg and by the module; the
headers filled in on closing; the writer's failures."""

import numpy as np
import pytest

import zebavi40
from conftest import ffmpeg_audio, ffmpeg_frames

RNG_SEED = 20240601


def test_the_demo_movie_copied_reads_as_the_original(demo_movie, tmp_path):
    copy = tmp_path / "copy.avi"
    with zebavi40.open(demo_movie) as movie:
        assert movie.main_header.flags & zebavi40.AVIF_ISINTERLEAVED
        with zebavi40.create(copy, movie.main_header, interleaved=True) as out:
            for stream in movie.streams:
                out.add_stream(stream.header, stream.format)
            video, audio = movie.chunks(0), movie.chunks(1)
            assert len(video) == len(audio)
            for v, a in zip(video, audio):  # one record per frame, as the demo has
                out.write_record((0, movie.chunk(0, v.number), v.kind),
                                 (1, movie.chunk(1, a.number), a.kind))
        original_frames = list(movie.video_frames())
        original_audio = movie.audio()
        original_main = movie.main_header
    np.testing.assert_array_equal(ffmpeg_frames(copy, 160, 120), np.stack(original_frames))
    np.testing.assert_array_equal(ffmpeg_audio(copy, "s16le", "<i2", 1), original_audio)
    with zebavi40.open(copy) as read:
        assert read.main_header == original_main  # every field given, none filled in
        np.testing.assert_array_equal(np.stack(list(read.video_frames())),
                                      np.stack(original_frames))
        np.testing.assert_array_equal(read.audio(), original_audio)


def test_palette_changes_apply_to_the_frames_after_them(tmp_path):
    rng = np.random.default_rng(RNG_SEED)
    width, height = 7, 5  # rows of 7 bytes are padded to 8
    palette = rng.integers(0, 256, (256, 3), np.uint8)
    frames = [rng.integers(0, 256, (height, width), np.uint8) for _ in range(5)]
    part = rng.integers(0, 256, (16, 3), np.uint8)
    whole = rng.integers(0, 256, (256, 3), np.uint8)
    path = tmp_path / "palette.avi"
    with zebavi40.create(path) as out:
        video = out.add_video_stream(width, height, rate=(30000, 1001), bit_count=8,
                                     palette=palette)
        out.write_frame(video, frames[0])
        out.write_palette_change(video, 100, part)  # entries 100 to 115
        out.write_frame(video, frames[1])
        out.write_frame(video, frames[2])
        out.write_palette_change(video, 0, whole)  # all 256: a count byte of 0
        out.write_frame(video, frames[3])
        out.write(video, b"")  # a dropped frame: the one before again
    changed = palette.copy()
    changed[100:116] = part
    expected = [palette[frames[0]], changed[frames[1]], changed[frames[2]], whole[frames[3]],
                whole[frames[3]]]
    with zebavi40.open(path) as movie:
        assert [c.kind for c in movie.chunks(0)] == ["db", "pc", "db", "db", "pc", "db", "db"]
        assert movie.frame_count() == 5 and movie.main_header.total_frames == 5
        np.testing.assert_array_equal(np.stack(list(movie.video_frames())), np.stack(expected))
    # ffmpeg drops the empty chunk; the frames it has are the same.
    np.testing.assert_array_equal(ffmpeg_frames(path, width, height), np.stack(expected[:4]))


@pytest.mark.parametrize("top_down", [False, True])
def test_24_bit_frames_in_either_row_order(tmp_path, top_down):
    rng = np.random.default_rng(RNG_SEED)
    width, height = 5, 3  # rows of 15 bytes are padded to 16
    frames = rng.integers(0, 256, (4, height, width, 3), np.uint8)
    path = tmp_path / "rgb.avi"
    with zebavi40.create(path) as out:
        video = out.add_video_stream(width, height, rate=25, top_down=top_down)
        for frame in frames:
            out.write_frame(video, frame)
    with zebavi40.open(path) as movie:
        fmt = movie.streams[0].video_format
        assert (fmt.top_down, fmt.rows, fmt.row_bytes) == (top_down, height, 16)
        assert movie.chunks(0)[0].length == 16 * height
        np.testing.assert_array_equal(np.stack(list(movie.video_frames())), frames)
    np.testing.assert_array_equal(ffmpeg_frames(path, width, height), frames)


@pytest.mark.parametrize("bits,channels,dtype,sample_format", [
    (16, 2, np.int16, "s16le"),
    (8, 1, np.uint8, "u8"),
])
def test_pcm_audio_beside_video(tmp_path, bits, channels, dtype, sample_format):
    rng = np.random.default_rng(RNG_SEED)
    info = np.iinfo(dtype)
    blocks = [rng.integers(info.min, info.max, (441, channels), dtype) for _ in range(3)]
    frame = np.zeros((2, 2, 3), np.uint8)
    path = tmp_path / "audio.avi"
    with zebavi40.create(path, interleaved=True) as out:
        video = out.add_video_stream(2, 2, rate=10)
        audio = out.add_audio_stream(4410, channels, bits)
        for block in blocks:
            out.write_record((video, zebavi40.frame_bytes(frame)),
                             (audio, block.astype(dtype).tobytes()))
        out.write_audio(audio, blocks[0])
    expected = np.concatenate(blocks + blocks[:1])
    with zebavi40.open(path) as movie:
        samples = movie.audio()
        assert samples.dtype == dtype
        np.testing.assert_array_equal(samples, expected)
        assert movie.streams[1].header.length == len(expected)
    np.testing.assert_array_equal(
        ffmpeg_audio(path, sample_format, np.dtype(dtype).newbyteorder("<"), channels), expected)


def test_headers_left_zero_are_filled_in_on_closing(tmp_path):
    frame = np.zeros((6, 4, 3), np.uint8)
    for fill in (True, False):
        path = tmp_path / f"fill_{fill}.avi"
        with zebavi40.create(path, fill_headers=fill) as out:
            video = out.add_video_stream(4, 6, rate=(25, 2))
            for _ in range(3):
                out.write_frame(video, frame)
        with zebavi40.open(path) as movie:
            main, header = movie.main_header, movie.streams[0].header
            got = (main.micro_sec_per_frame, main.total_frames, main.streams, main.width,
                   main.height, main.suggested_buffer_size, header.length,
                   header.suggested_buffer_size)
            assert got == ((80000, 3, 1, 4, 6, 8 + 72, 3, 72) if fill else (0,) * 8)
            assert main.flags == zebavi40.AVIF_HASINDEX  # set by the library in both


def test_writer_failures(tmp_path):
    path = tmp_path / "late.avi"
    with zebavi40.create(path) as out:
        video = out.add_video_stream(2, 2, rate=10)
        out.write_frame(video, np.zeros((2, 2, 3), np.uint8))
        with pytest.raises(zebavi40.Error) as caught:  # streams come before movie data
            out.add_audio_stream(8000)
        assert (caught.value.function, caught.value.result) == ("AVICREATESTREAM", 0)
    with zebavi40.open(path) as movie:  # the file is whole for all that
        assert movie.frame_count() == 1
    with pytest.raises(zebavi40.Error):
        zebavi40.create(tmp_path / "no" / "such" / "folder.avi")
    broken = tmp_path / "broken.avi"
    with pytest.raises(RuntimeError):
        with zebavi40.create(broken) as out:
            out.add_video_stream(2, 2, rate=10)
            raise RuntimeError("the host stops half way")
    assert not broken.exists()  # a writer left by an exception leaves no file
