/*
 * Turns a track description and a run of frames into library calls in a fixed order: open, the
 * stream headers and formats, one write per frame, close. The constructor works out all header
 * values first, using the same AudioEnd that later cuts the sound, so the announced sizes match
 * what is written. WriteFrame and WriteCodedFrame prepare the picture bytes and both end in
 * WriteChunk, which adds the sound. The caller must write exactly frameCount frames, then call
 * Finish. The sound is held by pointer and must outlive the last frame written.
 */
#include "movies/movie_writer.h"

#include <algorithm>
#include <cstring>

#include "formats/avi_formats.h"
#include "formats/bitmap_info.h"
#include "formats/bmp_file.h"
#include "formats/rle_video.h"
#include "platform/base/riff_header.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

// All bits set, -1 as a signed value: AVI's way to say that the codec's default quality applies.
constexpr std::uint32_t kQualityDefault = 0xFFFFFFFFu;

// Saturates instead of wrapping, so a total past 32 bits is announced as the largest value and not
// as a misleadingly small one.
std::uint32_t Clamp32(std::uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// A 56-byte strh, field by field.
Bytes StreamHeader(FOURCC type, FOURCC handler, std::uint32_t scale, std::uint32_t rate,
                   std::uint32_t length, std::uint32_t suggestedBuffer, std::uint32_t sampleSize,
                   std::int32_t width, std::int32_t height) {
    // The order of the calls is the layout on disk: eleven 32-bit and six 16-bit fields, 44 + 12 =
    // 56 bytes.
    Bytes h;
    AppendLE32(h, type);                               // fccType
    AppendLE32(h, handler);                            // fccHandler
    AppendLE32(h, 0);                                  // dwFlags
    AppendLE16(h, 0);                                  // wPriority
    AppendLE16(h, 0);                                  // wLanguage
    AppendLE32(h, 0);                                  // dwInitialFrames
    AppendLE32(h, scale);                              // dwScale
    AppendLE32(h, rate);                               // dwRate
    AppendLE32(h, 0);                                  // dwStart
    AppendLE32(h, length);                             // dwLength
    AppendLE32(h, suggestedBuffer);                    // dwSuggestedBufferSize
    AppendLE32(h, kQualityDefault);                    // dwQuality
    AppendLE32(h, sampleSize);                         // dwSampleSize
    AppendLE16(h, 0);                                  // rcFrame.left
    AppendLE16(h, 0);                                  // rcFrame.top
    AppendLE16(h, static_cast<std::uint16_t>(width));  // rcFrame.right
    AppendLE16(h, static_cast<std::uint16_t>(height)); // rcFrame.bottom
    return h;
}

// BITMAPINFOHEADER and, for 8 bits, the 256-entry colour table.
Bytes VideoFormat(const VideoTrack& video) {
    Bytes f;
    // Starts as an uncompressed format; the codecs below change only the fields in which they
    // differ.
    BITMAPINFOHEADER header =
        BottomUpHeader(video.width, video.height, video.bitCount, video.FrameBytes());
    if (video.codec == VideoCodec::kRle8) {
        header.biCompression = 1; // BI_RLE8
        // Coded frames vary in size, so the image size given is the upper bound.
        header.biSizeImage = video.MaxChunkBytes();
    } else if (video.codec == VideoCodec::kMjpeg) {
        header.biCompression = MakeFourCC("MJPG");
    }
    AppendBitmapInfoHeader(f, header);
    // 256 entries of 4 bytes are 1024; colors must hold at least that many for an 8-bit track.
    if (video.bitCount == 8) f.insert(f.end(), video.colors.begin(), video.colors.begin() + 1024);
    return f;
}

// PCMWAVEFORMAT: WAVE_FORMAT_PCM with the input's layout.
Bytes AudioFormat(const WaveFormat& w) {
    Bytes f;
    AppendLE16(f, WAVE_FORMAT_PCM);
    AppendLE16(f, w.nChannels);
    AppendLE32(f, w.nSamplesPerSec);
    // Computed from the other fields, not taken from the input: 44100 samples of 4 bytes give
    // 176400.
    AppendLE32(f, w.nSamplesPerSec * w.nBlockAlign); // nAvgBytesPerSec
    AppendLE16(f, w.nBlockAlign);
    AppendLE16(f, w.wBitsPerSample);
    return f;
}

// Why the library call just made failed: its writing functions give a
// number without a reason, and the system's last error is what stopped
// them (a full disk, a file size limit, an I/O error).
std::string Reason() {
    // Tells the truth only if ClearSystemError ran just before the library call; otherwise an
    // older, unrelated error could be named.
    const std::string reason = LastSystemError();
    return reason.empty() ? "the library gave no reason" : reason;
}

// a x b / c rounded down, or limit when that is more. The product can pass
// 64 bits, and 32-bit targets have no 128-bit integers: a = q x c + r.
std::uint64_t MulDivAtMost(std::uint64_t a, std::uint32_t b, std::uint32_t c,
                           std::uint64_t limit) noexcept {
    // q x b is a whole number, so only the remainder's part is rounded. With a = 44100, b = 1001,
    // c = 30000: q = 1, r = 14100, whole = 1001, rest = 470, result 1471 (exactly 1471.47). c must
    // not be 0.
    const std::uint64_t q = a / c, r = a % c;
    // Tests q x b > limit by division, so the product is formed only when it fits. It also keeps
    // whole at or below limit, so limit - whole below cannot wrap.
    if (q != 0 && b > limit / q) return limit;
    const std::uint64_t whole = q * b, rest = r * b / c; // r < c: r x b fits
    return rest > limit - whole ? limit : whole + rest;
}

} // namespace

std::uint32_t VideoTrack::FrameBytes() const noexcept {
    // Adding 31 before dividing rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120
    // bits, 4 words, 16 bytes.
    return (static_cast<std::uint32_t>(width) * bitCount + 31) / 32 * 4 *
           static_cast<std::uint32_t>(height);
}

std::uint32_t VideoTrack::MaxChunkBytes() const noexcept {
    if (codec == VideoCodec::kRaw) return FrameBytes();
    if (codec == VideoCodec::kMjpeg) return largestCoded;
    // The larger of the two, as the coded form of a frame can exceed its plain form.
    return Clamp32(std::max<std::uint64_t>(FrameBytes(), Rle8WorstCase(width, height)));
}

// Counts from the start of the sound for each frame rather than adding up rounded shares, so
// rounding never builds up into drift. At 44100 Hz and 30000/1001 frames per second the ends are
// samples 1471, 2942 and 4414: shares of 1471, 1471 and 1472. Needs audio_ to be set.
std::uint64_t MovieWriter::AudioEnd(std::uint32_t frame) const {
    const std::uint64_t total = audio_->samples.size() / audio_->fields.nBlockAlign;
    // The byte size itself, not total x nBlockAlign, so that bytes after the last whole sample are
    // written too.
    if (frame + 1 >= video_.frameCount) return audio_->samples.size();
    // Samples up to the start of frame + 1: (frame + 1) x scale / rate seconds.
    const std::uint64_t end = MulDivAtMost(
        (std::uint64_t{frame} + 1) * audio_->fields.nSamplesPerSec, rate_.scale, rate_.rate, total);
    // Capped at total above: once a short sound has run out, the ends stay equal and the remaining
    // frames get 0 bytes.
    return end * audio_->fields.nBlockAlign;
}

MovieWriter::MovieWriter(const AtomicOutput& output, const FrameRate& rate, const VideoTrack& video,
                         const WavAudio* audio, bool interleave)
    : path_(output.Destination()), rate_(rate), video_(video), audio_(audio) {
    // The refusals down to the sound's size come before AVIOPEN, so bad input creates no file.
    if (video.frameCount == 0) Fail("no frames to write");
    // WriteFrame takes the frame number modulo keyInterval, so 0 would divide by zero.
    if (video.codec == VideoCodec::kRle8 && (video.bitCount != 8 || video.keyInterval == 0))
        Fail(path_ + ": RLE8 takes 8-bit frames and a key-frame interval of at least 1");
    // The upper bound is what a write's signed 32-bit size can hold.
    if (video.codec == VideoCodec::kMjpeg &&
        (video.bitCount != 24 || video.largestCoded == 0 || video.largestCoded > 0x7FFFFFFFu))
        Fail(path_ + ": MJPEG takes 24-bit frames of 1 byte to 2 GiB");
    const std::uint32_t frameBytes = video.MaxChunkBytes();
    // The file may grow past any size (later forms); a chunk may not pass
    // the 2^31 - 1 bytes of a write's size.
    std::uint64_t maxAudio = 0;
    if (audio_ != nullptr) {
        std::uint64_t start = 0;
        // Every frame is measured because shares differ by rounding and the last one can be far
        // larger: ten seconds of sound under a one-second movie leave over nine seconds to the
        // last frame.
        for (std::uint32_t i = 0; i < video.frameCount; ++i) {
            const std::uint64_t end = AudioEnd(i);
            maxAudio = std::max(maxAudio, end - start);
            start = end;
        }
        // WriteChunk narrows each share to a signed 32-bit size and relies on this check.
        if (maxAudio > 0x7FFFFFFFu)
            Fail(path_ + ": the sound of one frame would take " + std::to_string(maxAudio) +
                 " bytes, more than the 2147483647 of a chunk; give more frames");
    }
    const std::uint64_t avgAudio =
        audio_ == nullptr
            ? 0
            : std::uint64_t{audio_->fields.nSamplesPerSec} * audio_->fields.nBlockAlign;

    MainAVIHeader main{};
    main.dwMicroSecPerFrame = rate.MicroSecondsPerFrame();
    // An upper bound: every frame is taken at its largest and the division rounds up. 1000 bytes
    // at 30000/1001 are 29970.03 a second, given as 29971.
    main.dwMaxBytesPerSec =
        Clamp32((std::uint64_t{frameBytes} * rate.rate + rate.scale - 1) / rate.scale + avgAudio);
    main.dwPaddingGranularity = 0;
    main.dwFlags = interleave ? AVIF_ISINTERLEAVED : 0; // AVIOPEN adds AVIF_HASINDEX
    main.dwTotalFrames = video.frameCount;
    main.dwInitialFrames = 0;
    main.dwStreams = audio_ == nullptr ? 1 : 2;
    // The largest read a player needs: one record (LIST header, two chunks)
    // when interleaved, else the largest chunk.
    main.dwSuggestedBufferSize =
        interleave && audio_ != nullptr
            ? Clamp32(12 + 8 + riff::PaddedSize(frameBytes) + 8 +
                      riff::PaddedSize(static_cast<std::uint32_t>(maxAudio)))
            : static_cast<std::uint32_t>(std::max<std::uint64_t>(frameBytes, maxAudio));
    main.dwWidth = static_cast<std::uint32_t>(video.width);
    main.dwHeight = static_cast<std::uint32_t>(video.height);

    ClearSystemError();
    file_ = AVIOPEN(output.TempPath().c_str(), MMIO_CREATE | MMIO_WRITE, &main, sizeof main);
    // Failure has two forms, null and the AVIOPEN_DELETED marker; file_ is reset so that it never
    // holds the marker as if it were an open file.
    if (file_ == nullptr || file_ == AVIOPEN_DELETED) {
        file_ = nullptr;
        Fail(path_ + ": cannot create the AVI file: " + Reason());
    }
    const FOURCC handler = video.codec == VideoCodec::kRle8    ? MakeFourCC("mrle")
                           : video.codec == VideoCodec::kMjpeg ? MakeFourCC("MJPG")
                                                               : MakeFourCC("DIB ");
    // Rate over scale is frames per second and the length counts frames; a sample size of 0 says
    // that each chunk is one frame of its own size.
    const Bytes videoHeader =
        StreamHeader(MakeFourCC("vids"), handler, rate.scale, rate.rate, video.frameCount,
                     frameBytes, 0, video.width, video.height);
    const Bytes videoFormat = VideoFormat(video);
    ClearSystemError();
    // The call returns the new stream's number, which must be 1 because WriteChunk addresses the
    // video by it. The format call names no stream, so it has to follow directly.
    if (AVICREATESTREAM(file_, videoHeader.data(), static_cast<std::int32_t>(videoHeader.size())) !=
            1 ||
        AVIWRITESTREAMFORMAT(file_, videoFormat.data(),
                             static_cast<std::int32_t>(videoFormat.size())) != AVI_WRITE_OK)
        Fail(path_ + ": cannot write the video stream's header: " + Reason());
    if (audio_ != nullptr) {
        const WaveFormat& w = audio_->fields;
        // Rate over scale must give samples per second: 176400 / 4 = 44100. Scale and sample size
        // are therefore both one block, and the length counts blocks.
        const Bytes audioHeader =
            StreamHeader(MakeFourCC("auds"), 0, w.nBlockAlign, w.nSamplesPerSec * w.nBlockAlign,
                         static_cast<std::uint32_t>(audio_->samples.size() / w.nBlockAlign),
                         static_cast<std::uint32_t>(maxAudio), w.nBlockAlign, 0, 0);
        const Bytes audioFormat = AudioFormat(w);
        ClearSystemError();
        // The sound has to become stream 2, the number WriteChunk passes for it.
        if (AVICREATESTREAM(file_, audioHeader.data(),
                            static_cast<std::int32_t>(audioHeader.size())) != 2 ||
            AVIWRITESTREAMFORMAT(file_, audioFormat.data(),
                                 static_cast<std::int32_t>(audioFormat.size())) != AVI_WRITE_OK)
            Fail(path_ + ": cannot write the audio stream's header: " + Reason());
    }
}

MovieWriter::~MovieWriter() {
    // Reached with an open file only when Finish did not close it; the result is dropped, as a
    // destructor has no good way to report it.
    if (file_ != nullptr) AVICLOSE(file_);
}

void MovieWriter::WriteFrame(const std::uint8_t* pixels) {
    if (video_.codec == VideoCodec::kMjpeg) Fail(path_ + ": MJPEG frames are JPEG pictures");
    const std::uint8_t* data = pixels;
    auto frameBytes = static_cast<std::int32_t>(video_.FrameBytes());
    std::uint16_t kind = kKindDib;
    if (video_.codec == VideoCodec::kRle8) {
        // With an interval of 30 these are frames 0, 30, 60. Frame 0 is always one, so previous_
        // is filled before any delta frame reads it.
        const bool key = framesWritten_ % video_.keyInterval == 0;
        encoded_.clear();
        // A null previous frame asks for a key frame. The count follows the encoder's answer, not
        // the variable key.
        if (EncodeRle8(pixels, key ? nullptr : previous_.data(), video_.width, video_.height,
                       Image::RowLengthFor(video_.width, 8), &encoded_))
            ++keyFrames_;
        // Keeps the plain pixels, not the coded ones, for the next delta. This must come after
        // encoding, which needs the old frame, and before frameBytes becomes the coded size.
        previous_.assign(pixels, pixels + frameBytes);
        // Taken only now, since encoding may have moved the buffer as it grew.
        data = encoded_.data();
        frameBytes = static_cast<std::int32_t>(encoded_.size());
        kind = kKindCompressed;
    } else {
        ++keyFrames_;
    }
    WriteChunk(kind, data, frameBytes);
}

void MovieWriter::WriteCodedFrame(const Bytes& picture) {
    if (video_.codec != VideoCodec::kMjpeg) Fail(path_ + ": only MJPEG frames are coded pictures");
    // The headers already announce largestCoded as the largest chunk, so a bigger picture would
    // contradict them. The bound also makes the cast to a signed size below exact.
    if (picture.empty() || picture.size() > video_.largestCoded)
        Fail(path_ + ": frame " + std::to_string(framesWritten_) + " is a picture of " +
             std::to_string(picture.size()) + " bytes, not of 1 to the " +
             std::to_string(video_.largestCoded) + " announced");
    // Each JPEG picture decodes without its neighbours, so every frame counts as a key frame.
    ++keyFrames_;
    WriteChunk(kKindCompressed, picture.data(), static_cast<std::int32_t>(picture.size()));
}

void MovieWriter::WriteChunk(std::uint16_t kind, const std::uint8_t* data,
                             std::int32_t frameBytes) {
    // Checked before anything is written, because the headers already hold the frame count.
    if (framesWritten_ >= video_.frameCount) Fail(path_ + ": more frames than announced");
    std::int32_t result;
    ClearSystemError();
    if (audio_ == nullptr) {
        result = AVIWRITETOSTREAM(file_, 1, kind, data, frameBytes);
    } else {
        const std::uint64_t end = AudioEnd(framesWritten_);
        // The share runs from where the last one stopped to this frame's end, so the shares join
        // without gap or overlap.
        const auto size = static_cast<std::int32_t>(end - audioWritten_);
        // The same call serves both layouts: the interleave flag given to AVIOPEN decides between
        // a record and two plain chunks.
        result = AVIWRITERECORD(file_, 1, kind, data, frameBytes, 2, kKindWave,
                                audio_->samples.data() + audioWritten_, size);
        audioWritten_ = end;
    }
    if (result != AVI_WRITE_OK)
        Fail(path_ + ": cannot write frame " + std::to_string(framesWritten_) + ": " + Reason());
    // Advanced only after success, so the error above names the failing frame, counted from 0.
    ++framesWritten_;
}

void MovieWriter::Finish() {
    // Thrown before closing, so file_ stays set and the destructor still closes it.
    if (framesWritten_ != video_.frameCount) Fail(path_ + ": fewer frames written than announced");
    // AVICLOSE writes the rest of the movie list, idx1 and the form's size;
    // it gives AVI_WRITE_FAILED when they could not all be written (a full
    // disk), and the file record is released either way.
    ClearSystemError();
    const std::int32_t closed = AVICLOSE(file_);
    // Cleared before the result is tested: the record is gone even on failure, and the destructor
    // must not close it again when Fail throws.
    file_ = nullptr;
    if (closed != AVI_WRITE_OK) Fail(path_ + ": the file could not be finished: " + Reason());
}

} // namespace zebavi::tool
