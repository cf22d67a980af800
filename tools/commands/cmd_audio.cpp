// The audio command; its usage and summary are in kAudioCommand at the end.
//
// Writes the "wb" chunks of an audio stream, in index order and as they are
// stored, as the data of a WAV file whose format chunk is the stream's own
// format record (formats/wave_format.h): PCM of any width and channel count,
// IEEE float, mu-law, A-law, ADPCM with its block layout, or any other tag.
// An output whose name asks for an elementary file (.mp3/.mp2/.mpa for MPEG
// audio, .ac3 for AC-3: the table in formats/wave_format.cpp, which the usage
// and summary below read too) gets the chunks alone: the elementary stream. A
// chunk that cannot be read (a file cut short) ends the output after the
// whole chunks before it, with a warning.
#include <cstdio>
#include <memory>

#include "commands/command_table.h"
#include "formats/wav_file.h"
#include "formats/wave_format.h"
#include "movies/avi_reader.h"
#include "support/arguments.h"
#include "support/atomic_output.h"
#include "support/file_checks.h"
#include "support/progress.h"
#include "support/report.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

// The output: a WAV file, or an elementary stream's bytes alone.
class AudioSink {
  public:
    AudioSink(const std::string& path, const ElementaryFile* elementary, const Bytes& format,
              std::uint64_t expected) {
        if (elementary == nullptr)
            wav_ = std::make_unique<WavWriter>(path, format, expected);
        else
            raw_ = std::make_unique<AtomicOutput>(path, OutputNeeds::kStream);
    }
    void Append(const Bytes& data) {
        if (wav_)
            wav_->Append(data.data(), data.size());
        else
            raw_->Write(data.data(), data.size());
    }
    [[nodiscard]] bool Seekable() const { return wav_ ? wav_->Seekable() : raw_->Seekable(); }
    void Finish() {
        if (wav_)
            wav_->Finish();
        else
            raw_->Commit();
    }

  private:
    std::unique_ptr<WavWriter> wav_;
    std::unique_ptr<AtomicOutput> raw_;
};

int RunAudio(const Arguments& a) {
    const std::string& path = a.Positional()[0];
    const std::string& out = a.Positional()[1];

    RefuseOutputOverInputs(out, {path});
    const AviReader avi(path);
    const StreamDescription& stream =
        avi.StreamOfType(MakeFourCC("auds"), a.Has("stream"), a.Number("stream", 0, 99));
    const std::string where = path + ": stream " + std::to_string(stream.number);
    WaveFormat wave;
    if (!DecodeWaveFormat(stream.format.data(), stream.format.size(), &wave))
        Fail(where + " has no WAVEFORMATEX");
    const ElementaryFile* elementary = ElementaryFileFor(out);
    Bytes format;
    if (elementary == nullptr)
        format = WavFormatRecord(stream.format, wave, where);
    else
        CheckElementaryStream(*elementary, wave, where);

    const std::vector<ChunkInfo> chunks = avi.Chunks(stream.number);
    // A stream output gets its sizes before the data: those of the chunks
    // the index gives, up to the first whose size cannot be its data.
    std::uint64_t expected = 0;
    for (const ChunkInfo& chunk : chunks) {
        if (chunk.kind != kKindWave) continue;
        if (avi.HasImpossibleSize(chunk)) break;
        expected += static_cast<std::uint64_t>(chunk.length);
    }
    AudioSink sink(out, elementary, format, expected);
    Progress progress("audio", chunks.size());
    Bytes data;
    std::uint64_t total = 0, written = 0;
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        if (chunks[n].kind != kKindWave) continue;
        if (!avi.TryReadChunk(stream.number, static_cast<std::int32_t>(n), chunks[n], &data)) {
            progress.Done();
            Warn("%s: chunk %zu is cut short or damaged; the %llu whole chunks before it are "
                 "written\n",
                 where.c_str(), n, static_cast<unsigned long long>(written));
            break;
        }
        sink.Append(data);
        total += data.size();
        ++written;
        progress.Update(n + 1);
    }
    progress.Done();
    sink.Finish();
    if (elementary == nullptr && total != expected && !sink.Seekable())
        Warn("%s: the WAV header, written first, gives %llu bytes of audio; %llu came\n",
             out.c_str(), static_cast<unsigned long long>(expected),
             static_cast<unsigned long long>(total));
    if (wave.isPcm)
        Report(
            "wrote %llu bytes of audio (%llu samples, %u channels, %u Hz) to %s\n",
            static_cast<unsigned long long>(total),
            static_cast<unsigned long long>(wave.nBlockAlign == 0 ? 0 : total / wave.nBlockAlign),
            wave.nChannels, wave.nSamplesPerSec, out.c_str());
    else
        Report("wrote %llu bytes of %s audio (%u channels, %u Hz) to %s\n",
               static_cast<unsigned long long>(total), WaveFormatLabel(wave.wFormatTag).c_str(),
               wave.nChannels, wave.nSamplesPerSec, out.c_str());
    return 0;
}

// Made before main from the table of elementary files: "FILE
// OUT.wav|OUT.mp3|OUT.ac3 [--stream N]", and the summary naming their formats.
const std::string kAudioUsage = "FILE " + AudioOutputNames() + " [--stream N]";
const std::string kAudioSummary =
    "write an audio stream as a WAV file (PCM, float, mu-law, A-law, ADPCM, any format) or " +
    ElementaryFileNames(" / ") + " as its elementary stream";

} // namespace

constexpr OptionSpec kAudioOptions[] = {
    {"stream", 0, "N", "the first audio stream", "the audio stream to write, numbered from 0"},
};

const Command kAudioCommand{"audio",
                            kAudioUsage.c_str(),
                            kAudioSummary.c_str(),
                            kAudioOptions,
                            2,
                            2,
                            kQuietOption | kNoOverwriteOption,
                            RunAudio};

} // namespace zebavi::tool
