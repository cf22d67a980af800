/*
 * Reads PCM WAV files whole into memory and writes WAV files piece by piece. Reading walks the
 * chunks until a format and a data chunk are both found, checks that the format is consistent PCM,
 * then trims the samples to whole frames. Writing puts out a complete header from the expected
 * size first, so that even an output that cannot be sought in starts with sizes. Append then
 * counts what really comes, and Finish must be called last, as it alone pads, corrects the sizes
 * and commits.
 */
#include "formats/wav_file.h"

#include <memory>

#include "platform/base/riff_header.h"
#include "support/atomic_output.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

// WAV sizes are 32-bit: a form can hold no more than 4 GiB.
constexpr std::uint64_t kMaxWavFileSize = std::uint64_t{0xFFFFFFFF};

void CheckPcm(const WaveFormat& f, const std::string& name) {
    if (!f.isPcm) {
        const std::string known = WaveFormatName(f.wFormatTag);
        Fail(name + ": not PCM audio (format " + std::to_string(f.wFormatTag) +
             (known.empty() ? "" : ", " + known) + ")");
    }
    // Bits round up to whole bytes: 12-bit stereo takes (12 + 7) / 8 = 2 bytes a sample, so its
    // block must be 4. A format that passes has a block of at least 1, which DecodeWav needs when
    // it divides by it.
    const unsigned bytesPerSample = (f.wBitsPerSample + 7u) / 8u;
    if (f.nChannels == 0 || f.nSamplesPerSec == 0 || f.wBitsPerSample == 0 ||
        f.wBitsPerSample > 32 || f.nBlockAlign != f.nChannels * bytesPerSample)
        Fail(name + ": inconsistent PCM format (" + std::to_string(f.nChannels) + " channels, " +
             std::to_string(f.wBitsPerSample) + " bits, block " + std::to_string(f.nBlockAlign) +
             ")");
}

} // namespace

WavAudio DecodeWav(const ByteSource& file, const std::string& name) {
    const std::uint64_t total = file.Size();
    std::uint8_t form[12];
    if (!file.ReadWithin(0, form, sizeof form) || !IsFourCC(form, riff::kRiff) ||
        !IsFourCC(form + 8, MakeFourCC("WAVE")))
        Fail(name + ": not a WAV file");
    WavAudio audio;
    bool haveFormat = false, haveData = false;
    std::uint64_t pos = 12;
    // Chunks may come in either order, and whatever follows once both are found is not read. Fewer
    // than 8 bytes left cannot hold a chunk header and end the walk quietly.
    while (riff::Fits(pos, riff::kHeaderBytes, total) && !(haveFormat && haveData)) {
        std::uint8_t bytes[riff::kHeaderBytes];
        file.Read(pos, bytes, sizeof bytes);
        const riff::Header header = riff::Decode(bytes, sizeof bytes);
        std::uint32_t size = header.size;
        pos += riff::kHeaderBytes;
        const std::uint64_t left = total - pos;
        if (header.id == MakeFourCC("data")) {
            // The cast below loses nothing, since `left` is smaller here than a 32-bit size.
            if (size > left) // streamed or cut short: take what is there
                size = static_cast<std::uint32_t>(left);
            audio.samples.resize(size);
            file.Read(pos, audio.samples.data(), size);
            haveData = true;
        } else {
            // Only data may be cut short; a damaged size on any other chunk would leave no
            // reliable place for the next one.
            if (size > left)
                Fail(name + ": chunk '" + std::string(bytes, bytes + 4) + "' is cut short");
            if (header.id == MakeFourCC("fmt ")) {
                audio.format.resize(size);
                file.Read(pos, audio.format.data(), size);
                if (!DecodeWaveFormat(audio.format.data(), audio.format.size(), &audio.fields))
                    Fail(name + ": the format chunk is too short");
                haveFormat = true;
            }
        }
        // A chunk of 5 bytes takes 6 in the file, and the walk must step over the fill byte to
        // land on the next header.
        const std::uint64_t step = riff::PaddedSize(size);
        if (step >= total - pos) // nothing after the chunk and its fill byte
            break;
        pos += step;
    }
    if (!haveFormat) Fail(name + ": no format chunk");
    // The format is judged before the data is missed, so a compressed file without data is
    // reported as not PCM.
    CheckPcm(audio.fields, name);
    if (!haveData) Fail(name + ": no data chunk");
    // A last partial sample frame cannot be played; drop it.
    audio.samples.resize(audio.samples.size() - audio.samples.size() % audio.fields.nBlockAlign);
    return audio;
}

WavAudio ReadWavFile(const std::string& path) {
    const FileSource file(path);
    // Checked before decoding, which would load the samples into memory.
    if (file.Size() > kMaxWavFileSize)
        Fail(path + ": file too large (" + std::to_string(file.Size()) + " bytes)");
    return DecodeWav(file, path);
}

struct WavWriter::State {
    AtomicOutput output;
    std::uint64_t dataSize = 0;
    std::uint64_t expectedData = 0;
    // Where the data chunk's size field lies, counted from the start of the file; it depends on
    // the length of the format bytes.
    std::uint32_t dataSizeOffset = 0;
    explicit State(const std::string& path) : output(path, OutputNeeds::kStream) {}
};

namespace {

// The form's size for `data` bytes of samples after a header of
// `dataSizeOffset + 4` bytes: the fill byte of odd data included.
std::uint32_t FormSize(std::uint32_t dataSizeOffset, std::uint64_t data) {
    // The form size leaves out the 8 bytes of "RIFF" and of itself. With 16 format bytes the
    // offset is 40, so 5 bytes of data give 40 + 4 + 5 + 1 - 8 = 42 in a file of 50 bytes.
    return static_cast<std::uint32_t>(dataSizeOffset + 4 + data + (data & 1) - 8);
}

} // namespace

WavWriter::WavWriter(const std::string& path, const Bytes& format, std::uint64_t expectedData)
    : state_(std::make_unique<State>(path)) {
    state_->expectedData = expectedData;
    Bytes header;
    AppendLE32(header, MakeFourCC("RIFF"));
    AppendLE32(header, 0); // form size, below
    AppendLE32(header, MakeFourCC("WAVE"));
    AppendLE32(header, MakeFourCC("fmt "));
    AppendLE32(header, static_cast<std::uint32_t>(format.size()));
    header.insert(header.end(), format.begin(), format.end());
    // The fill byte is not counted in the chunk size written above.
    if (format.size() & 1) header.push_back(0);
    AppendLE32(header, MakeFourCC("data"));
    // Taken right after the "data" id, so it points at the size field appended next.
    state_->dataSizeOffset = static_cast<std::uint32_t>(header.size());
    // The 5 stands for the 4-byte size field and a possible fill byte.
    if (expectedData + state_->dataSizeOffset + 5 > kMaxWavFileSize)
        Fail(path + ": " + std::to_string(expectedData) +
             " bytes of audio are more than a WAV file can hold (its sizes are 32-bit: 4 GiB)");
    AppendLE32(header, static_cast<std::uint32_t>(expectedData));
    PutLE32(&header[4], FormSize(state_->dataSizeOffset, expectedData));
    state_->output.Write(header.data(), header.size());
}

// Defined here, where State is complete, because the header only declares it and unique_ptr must
// be able to delete it.
WavWriter::~WavWriter() = default;

bool WavWriter::Seekable() const noexcept {
    return state_->output.Seekable();
}

void WavWriter::Append(const std::uint8_t* data, std::size_t size) {
    // Counted before the check, so that a piece that would pass the limit fails before it is
    // written.
    state_->dataSize += size;
    if (state_->dataSize + state_->dataSizeOffset + 4 > kMaxWavFileSize)
        Fail(state_->output.Destination() +
             ": more audio than a WAV file can hold (its sizes are 32-bit: 4 GiB)");
    state_->output.Write(data, size);
}

void WavWriter::Finish() {
    std::uint8_t field[4];
    // Parity is that of all pieces together, so padding has to wait until the last one; the fill
    // byte stays out of dataSize.
    if (state_->dataSize & 1) {
        const std::uint8_t fill = 0;
        state_->output.Write(&fill, 1);
    }
    // Both size fields are rewritten when more or fewer bytes came than announced; an exact match
    // leaves the header as it is.
    if (state_->dataSize != state_->expectedData && state_->output.Seekable()) {
        PutLE32(field, static_cast<std::uint32_t>(state_->dataSize));
        state_->output.WriteAt(state_->dataSizeOffset, field, 4);
        PutLE32(field, FormSize(state_->dataSizeOffset, state_->dataSize));
        state_->output.WriteAt(4, field, 4);
    }
    state_->output.Commit();
}

} // namespace zebavi::tool
