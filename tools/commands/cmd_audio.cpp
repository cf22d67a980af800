// The audio command; its usage and summary are in kAudioCommand at the end.
//
// Writes the "wb" chunks of a PCM audio stream, in index order, as the data
// of a WAV file whose format chunk is the stream's format.
#include <cstdio>

#include "commands/command_table.h"
#include "formats/wav_file.h"
#include "movies/avi_reader.h"
#include "support/arguments.h"
#include "support/file_checks.h"
#include "support/progress.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

int RunAudio(const std::vector<std::string>& args) {
    const Arguments a(args, {{"stream", true}}, 2, 2);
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
    if (!wave.isPcm) {
        const std::string name = WaveFormatName(wave.wFormatTag);
        Fail(where + " is not PCM audio (format " + std::to_string(wave.wFormatTag) +
             (name.empty() ? "" : ", " + name) + ")");
    }
    // PCM's format is its first 16 bytes; the extensible one carries cbSize
    // more after 18.
    Bytes format(stream.format.begin(), stream.format.begin() + 16);
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        format.assign(stream.format.begin(),
                      stream.format.begin() + 18 + GetLE16(&stream.format[16]));

    const std::vector<ChunkInfo> chunks = avi.Chunks(stream.number);
    WavWriter writer(out, format);
    Progress progress("audio", chunks.size());
    Bytes data;
    std::uint64_t total = 0;
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        if (chunks[n].kind != kKindWave) continue;
        avi.ReadChunk(stream.number, static_cast<std::int32_t>(n), chunks[n], &data);
        writer.Append(data.data(), data.size());
        total += data.size();
        progress.Update(n + 1);
    }
    progress.Done();
    writer.Finish();
    std::printf(
        "wrote %llu bytes of audio (%llu samples, %u channels, %u Hz) to %s\n",
        static_cast<unsigned long long>(total),
        static_cast<unsigned long long>(wave.nBlockAlign == 0 ? 0 : total / wave.nBlockAlign),
        wave.nChannels, wave.nSamplesPerSec, out.c_str());
    return 0;
}

} // namespace

constinit const Command kAudioCommand{"audio", "FILE OUT.wav [--stream N]",
                                      "write a PCM audio stream as a WAV file", RunAudio};

} // namespace zebavi::tool
