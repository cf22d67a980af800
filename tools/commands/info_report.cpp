// The report is gathered once, in one walk over the file's fields, into a
// JsonValue whose members carry the names the JSON output gives them. The
// JSON output writes that value as it is; the text output lays the same
// members out in lines, in its own order, with 3 digits for decimals.
//
// Durations are those of what the file holds, not what its headers claim: a
// stream's units (its frames, for video; its bytes over dwSampleSize where
// that is set; its chunks otherwise) times dwScale / dwRate; the file's is
// its longest stream's. Bit rates are bytes x 8 over those durations, the
// file's of its size. Key frames are counted where the index has flags: an
// idx1 that covers the whole file, or a stream's OpenDML super index; a
// rebuilt index has none.
#include "commands/info_report.h"

#include <cmath>
#include <map>

#include <zebavi40.h>

#include "formats/avi_formats.h"
#include "formats/bitmap_info.h"
#include "formats/json_value.h"
#include "formats/json_writer.h"
#include "movies/avi_forms.h"
#include "movies/avi_reader.h"
#include "support/byte_source.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

using J = JsonValue;

// Digits after the point of the rates in the JSON output.
constexpr int kJsonDigits = 6;

// Display chunks are numbered with 16 bits; the report lists numbers 0 to 65534.
constexpr std::uint32_t kMaxDisplayChunks = 65535;

// Bits to look for in dwFlags, in the order their names appear in the report. A bit without a row
// here is not lost: FlagNames reports it in hex.
constexpr std::pair<std::uint32_t, const char*> kMainFlags[] = {
    {AVIF_HASINDEX, "HASINDEX"},
    {AVIF_MUSTUSEINDEX, "MUSTUSEINDEX"},
    {AVIF_ISINTERLEAVED, "ISINTERLEAVED"},
    {0x00000800u, "TRUSTCKTYPE"},
    {AVIF_WASCAPTUREFILE, "WASCAPTUREFILE"},
    {AVIF_COPYRIGHTED, "COPYRIGHTED"},
};

// The names of the flags set, then any bits left over in hex.
J FlagNames(std::uint32_t flags) {
    J names = J::Array();
    for (const auto& [bit, name] : kMainFlags) {
        // Each named bit is cleared once its name is pushed, so that what remains after the loop
        // is the unnamed rest. Flags of 0x811 give "HASINDEX", "TRUSTCKTYPE" and then "0x1".
        if (flags & bit) {
            names.Push(J::String(name));
            flags &= ~bit;
        }
    }
    if (flags != 0) {
        // The longest text is "0xffffffff", 10 characters and the terminator, so 16 bytes are
        // enough.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", flags);
        names.Push(J::String(hex));
    }
    return names;
}

// The field holds either a small BI_ number or a four-character code. The small numbers are tested
// first, as their bytes would not make readable text; anything else goes through FourCCText.
std::string CompressionName(std::uint32_t compression) {
    if (compression == 0) return "BI_RGB";
    if (compression == 1) return "BI_RLE8";
    if (compression == 2) return "BI_RLE4";
    if (compression == 3) return "BI_BITFIELDS";
    return FourCCText(compression);
}

// PrintText looks up most of these members by the same spelling, so a name changed here has to
// change there too, and in whatever reads the JSON output.
J MainHeaderFields(const MainAVIHeader& m) {
    J o = J::Object();
    o.Add("micro_sec_per_frame", J::Uint(m.dwMicroSecPerFrame));
    // A frame time of 0 is reported as a rate of 0, which avoids a division by zero. 40000
    // microseconds give 1e6 / 40000 = 25 frames per second.
    o.Add("frames_per_second",
          J::Decimal(m.dwMicroSecPerFrame == 0 ? 0.0 : 1e6 / m.dwMicroSecPerFrame, kJsonDigits));
    o.Add("max_bytes_per_sec", J::Uint(m.dwMaxBytesPerSec));
    o.Add("padding_granularity", J::Uint(m.dwPaddingGranularity));
    o.Add("flags", J::Uint(m.dwFlags));
    o.Add("flag_names", FlagNames(m.dwFlags));
    o.Add("total_frames", J::Uint(m.dwTotalFrames));
    o.Add("initial_frames", J::Uint(m.dwInitialFrames));
    o.Add("streams", J::Uint(m.dwStreams));
    o.Add("suggested_buffer_size", J::Uint(m.dwSuggestedBufferSize));
    o.Add("width", J::Uint(m.dwWidth));
    o.Add("height", J::Uint(m.dwHeight));
    return o;
}

// Height appears in two shapes: "height" and "top_down" for display, and "bi_height" with the
// stored sign untouched.
J BitmapFields(const BITMAPINFOHEADER& b) {
    J o = J::Object();
    o.Add("width", J::Int(b.biWidth));
    // biHeight's magnitude is the row count and its sign the row order; the
    // magnitude of -2^31 is 2^31, computed unsigned.
    const auto raw = static_cast<std::uint32_t>(b.biHeight);
    // For a biHeight of -240, raw is 4294967056 and 0u - raw wraps round to 240. Negating the
    // signed field instead would overflow for -2^31.
    o.Add("height", J::Uint(b.biHeight < 0 ? 0u - raw : raw));
    o.Add("top_down", J::Bool(b.biHeight < 0));
    o.Add("bi_height", J::Int(b.biHeight));
    o.Add("bit_count", J::Uint(b.biBitCount));
    o.Add("compression", J::String(CompressionName(b.biCompression)));
    o.Add("size_image", J::Uint(b.biSizeImage));
    o.Add("colors", J::Uint(BitmapColorCount(b)));
    return o;
}

// format_name can be empty; PrintStreamText then leaves out the parentheses around it, while the
// numeric tag is there in either case.
J WaveFields(const WaveFormat& w) {
    J o = J::Object();
    o.Add("format_tag", J::Uint(w.wFormatTag));
    o.Add("format_name", J::String(WaveFormatName(w.wFormatTag)));
    o.Add("pcm", J::Bool(w.isPcm));
    o.Add("channels", J::Uint(w.nChannels));
    o.Add("samples_per_sec", J::Uint(w.nSamplesPerSec));
    o.Add("avg_bytes_per_sec", J::Uint(w.nAvgBytesPerSec));
    o.Add("block_align", J::Uint(w.nBlockAlign));
    o.Add("bits_per_sample", J::Uint(w.wBitsPerSample));
    return o;
}

// What a stream's chunks add up to, for its timing.
struct StreamSums {
    std::uint64_t chunks = 0;
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0; // chunks other than palette changes
    std::uint64_t keyFrames = 0;
};

// Chunk count and bytes of a stream, in all and per kind (in kind order).
// A chunk whose size cannot be its data is counted apart, as "damaged"
// (only where there is one), and left out of the sums.
J ChunkFields(const AviReader& avi, unsigned stream, StreamSums* sums) {
    struct Totals {
        std::uint64_t count = 0;
        std::uint64_t bytes = 0;
    };
    Totals all;
    std::uint64_t damaged = 0;
    std::map<std::string, Totals> kinds;
    for (const auto& chunk : avi.Chunks(stream)) {
        if (avi.HasImpossibleSize(chunk)) {
            ++damaged;
            continue;
        }
        const auto bytes = static_cast<std::uint64_t>(chunk.length);
        ++all.count;
        all.bytes += bytes;
        Totals& kind = kinds[KindText(chunk.kind)];
        ++kind.count;
        kind.bytes += bytes;
        if (chunk.kind != kKindPaletteChange) {
            ++sums->frames;
            if ((chunk.flags & AVIIF_KEYFRAME) != 0) ++sums->keyFrames;
        }
    }
    sums->chunks = all.count;
    sums->bytes = all.bytes;
    auto fields = [](const Totals& totals) {
        J o = J::Object();
        o.Add("count", J::Uint(totals.count));
        o.Add("bytes", J::Uint(totals.bytes));
        return o;
    };
    J byKind = J::Object();
    for (const auto& [kind, totals] : kinds)
        byKind.Add(kind, fields(totals));
    J o = fields(all);
    o.Add("kinds", std::move(byKind));
    if (damaged != 0) o.Add("damaged", J::Uint(damaged));
    return o;
}

bool IsVideo(FOURCC type) {
    return type == MakeFourCC("vids") || type == MakeFourCC("iavs");
}

// Seconds, or a negative number where the rate gives none.
double StreamSeconds(const AVIStreamHeader& h, const StreamSums& sums) {
    if (h.dwRate == 0 || h.dwScale == 0) return -1;
    const std::uint64_t units = IsVideo(h.fccType)    ? sums.frames
                                : h.dwSampleSize != 0 ? sums.bytes / h.dwSampleSize
                                                      : sums.chunks;
    return static_cast<double>(units) * h.dwScale / h.dwRate;
}

J Seconds(double seconds) {
    return seconds < 0 ? J::Null() : J::Decimal(seconds, kJsonDigits);
}

// Bits a second, rounded down as ffprobe gives them; null without a duration.
J BitRate(std::uint64_t bytes, double seconds) {
    if (seconds <= 0) return J::Null();
    return J::Uint(
        static_cast<std::uint64_t>(std::floor(static_cast<double>(bytes) * 8 / seconds)));
}

// Whether the index the library holds for the stream carries key-frame flags.
bool IndexHasFlags(const AviForms& forms, unsigned stream) {
    if (stream < forms.streams.size() && forms.streams[stream].hasSuperIndex) return true;
    return forms.forms.size() == 1 && forms.hasIdx1;
}

J StreamFields(const AviReader& avi, const StreamDescription& stream, double* longest) {
    const AVIStreamHeader& h = stream.fields;
    J o = J::Object();
    o.Add("number", J::Uint(stream.number));
    o.Add("type", J::String(FourCCText(h.fccType)));
    o.Add("handler", J::String(FourCCText(h.fccHandler)));
    o.Add("flags", J::Uint(h.dwFlags));
    o.Add("scale", J::Uint(h.dwScale));
    o.Add("rate", J::Uint(h.dwRate));
    o.Add("per_second", J::Decimal(h.dwScale == 0 ? 0.0 : static_cast<double>(h.dwRate) / h.dwScale,
                                   kJsonDigits));
    o.Add("start", J::Uint(h.dwStart));
    o.Add("length", J::Uint(h.dwLength));
    o.Add("suggested_buffer_size", J::Uint(h.dwSuggestedBufferSize));
    o.Add("quality", J::Int(static_cast<std::int32_t>(h.dwQuality)));
    o.Add("sample_size", J::Uint(h.dwSampleSize));
    o.Add("format_size", J::Uint(stream.format.size()));
    o.Add("extra_data_size", J::Int(stream.extraSize));
    o.Add("has_format", J::Bool(stream.hasFormat));
    const FOURCC type = h.fccType;
    if (IsVideo(type)) {
        BITMAPINFOHEADER bitmap{};
        if (DecodeBitmapInfoHeader(stream.format.data(), stream.format.size(), &bitmap))
            o.Add("bitmap", BitmapFields(bitmap));
    } else if (type == MakeFourCC("auds")) {
        WaveFormat wave;
        if (DecodeWaveFormat(stream.format.data(), stream.format.size(), &wave))
            o.Add("wave", WaveFields(wave));
    }
    StreamSums sums;
    o.Add("chunks", ChunkFields(avi, stream.number, &sums));
    const double seconds = StreamSeconds(h, sums);
    *longest = std::max(*longest, seconds);
    o.Add("duration", Seconds(seconds));
    o.Add("bit_rate", BitRate(sums.bytes, seconds));
    o.Add("key_frames",
          IndexHasFlags(avi.Forms(), stream.number) ? J::Uint(sums.keyFrames) : J::Null());
    return o;
}

// The top-level RIFF forms: "AVI ", then "AVIX" for each later form.
J FormFields(const AviForms& layout) {
    // Forms keep the order in which ReadAviForms lists them, and the text output numbers none of
    // them, so the offset is what tells one AVIX form from the next.
    J forms = J::Array();
    for (const RiffForm& f : layout.forms) {
        J o = J::Object();
        o.Add("type", J::String(FourCCText(f.type)));
        o.Add("offset", J::Uint(f.offset));
        o.Add("size", J::Uint(f.size));
        o.Add("cut", J::Bool(f.cut));
        forms.Push(std::move(o));
    }
    return forms;
}

// The display chunks as AVIGETDISPCHUNKINFO numbers them, up to the first
// number it refuses. The library goes on from the chunk it found last, so
// asking for each number in turn reads each header once.
J DisplayChunkFields(const AviReader& avi) {
    J chunks = J::Array();
    for (std::uint32_t n = 0; n < kMaxDisplayChunks; ++n) {
        std::int32_t size = 0;
        std::uint8_t type[4];
        if (AVIGETDISPCHUNKINFO(avi.FileRecord(), static_cast<std::uint16_t>(n), &size, type) != 1)
            break;
        J o = J::Object();
        o.Add("number", J::Uint(n));
        o.Add("type", J::String(FourCCText(GetLE32(type))));
        o.Add("size", J::Int(size));
        chunks.Push(std::move(o));
    }
    return chunks;
}

J Gather(const std::string& path) {
    const AviReader avi(path);
    const AviForms& layout = avi.Forms();
    J report = J::Object();
    report.Add("file", J::String(NameAsUtf8(path)));
    report.Add("file_size", J::Uint(avi.FileSize()));
    report.Add("main_header", MainHeaderFields(avi.MainHeader()));
    // The OpenDML header's frame count counts the frames of every form.
    report.Add("forms", FormFields(layout));
    report.Add("dmlh_total_frames", layout.hasDmlh ? J::Uint(layout.dmlhFrames) : J::Null());
    J streams = J::Array();
    double longest = -1;
    for (const auto& stream : avi.Streams())
        streams.Push(StreamFields(avi, stream, &longest));
    report.Add("streams", std::move(streams));
    report.Add("duration", Seconds(longest));
    report.Add("bit_rate", BitRate(avi.FileSize(), longest));
    report.Add("display_chunks", DisplayChunkFields(avi));
    const FileSource bytes(avi.OpenedPath());
    const std::string unfinished = UnfinishedReason(bytes, layout);
    report.Add("unfinished", unfinished.empty() ? J::Null() : J::String(unfinished));
    return report;
}

// Members of the report, typed for printf.
unsigned long long U(const J& o, std::string_view key) {
    // %llu needs exactly unsigned long long. The conversion happens in the return, since a
    // variadic call does not convert its arguments to the type the format names.
    return o[key].AsUint();
}
long long I(const J& o, std::string_view key) {
    return o[key].AsInt();
}
double D(const J& o, std::string_view key) {
    return o[key].AsDouble();
}
// The pointer reaches into a string held by the report, so it is good only while that report lives
// unchanged.
const char* S(const J& o, std::string_view key) {
    return o[key].AsString().c_str();
}

std::string SecondsText(const J& seconds) {
    if (seconds.IsNull()) return "unknown";
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s", seconds.AsDouble());
    return text;
}

std::string BitRateText(const J& rate) {
    return rate.IsNull() ? "bit rate unknown" : std::to_string(rate.AsUint()) + " bits/s";
}

void PrintStreamText(const J& s, std::FILE* out) {
    const bool video = s["type"].AsString() == "vids";
    std::fprintf(out, "  stream %llu: %s, handler %s, rate %llu/%llu (%.3f %s/s), length %llu\n",
                 U(s, "number"), S(s, "type"), S(s, "handler"), U(s, "rate"), U(s, "scale"),
                 D(s, "per_second"), video ? "frames" : "samples", U(s, "length"));
    std::fprintf(out, "    start %llu, suggested buffer %llu, quality %lld, sample size %llu\n",
                 U(s, "start"), U(s, "suggested_buffer_size"), I(s, "quality"),
                 U(s, "sample_size"));
    if (s.Has("bitmap")) {
        const J& b = s["bitmap"];
        std::fprintf(out, "    format: BITMAPINFOHEADER %lldx%llu%s, %llu bits, %s, %llu colours\n",
                     I(b, "width"), U(b, "height"), b["top_down"].AsUint() ? " (top-down)" : "",
                     U(b, "bit_count"), S(b, "compression"), U(b, "colors"));
    } else if (s.Has("wave")) {
        const J& w = s["wave"];
        const std::string& name = w["format_name"].AsString();
        std::fprintf(out,
                     "    format: WAVEFORMATEX tag %llu%s%s%s, %llu channel%s, %llu Hz, %llu bits, "
                     "block %llu, %llu bytes/s\n",
                     U(w, "format_tag"), name.empty() ? "" : " (", name.c_str(),
                     name.empty() ? "" : ")", U(w, "channels"), U(w, "channels") == 1 ? "" : "s",
                     U(w, "samples_per_sec"), U(w, "bits_per_sample"), U(w, "block_align"),
                     U(w, "avg_bytes_per_sec"));
    } else if (s["has_format"].AsUint() == 0) {
        std::fprintf(out, "    format: none (the stream list has no strf)\n");
    } else {
        std::fprintf(out, "    format: %llu bytes\n", U(s, "format_size"));
    }
    if (I(s, "extra_data_size") != 0)
        std::fprintf(out, "    extra data: %lld bytes\n", I(s, "extra_data_size"));
    const J& chunks = s["chunks"];
    const J& kinds = chunks["kinds"];
    std::string list; // "3 db, 1 pc"
    for (std::size_t i = 0; i < kinds.Keys().size(); ++i)
        list += (list.empty() ? "" : ", ") + std::to_string(U(kinds.Items()[i], "count")) + " " +
                kinds.Keys()[i];
    std::fprintf(out, "    chunks: %llu, %llu bytes%s%s%s\n", U(chunks, "count"),
                 U(chunks, "bytes"), list.empty() ? "" : " (", list.c_str(),
                 list.empty() ? "" : ")");
    if (chunks.Has("damaged"))
        std::fprintf(out,
                     "    damaged: %llu chunks whose size is larger than the file, left out of "
                     "these sums\n",
                     U(chunks, "damaged"));
    std::string timing =
        "    duration " + SecondsText(s["duration"]) + ", " + BitRateText(s["bit_rate"]);
    if (!s["key_frames"].IsNull())
        timing += ", " + std::to_string(U(s, "key_frames")) + " key frames";
    std::fprintf(out, "%s\n", timing.c_str());
}

// "forms: 2 (AVI  at 0, 1074217446 bytes; AVIX at 1074217446, 184620344 bytes)",
// the first 8 listed, and the OpenDML frame count where there is one.
void PrintFormsText(const J& r, std::FILE* out) {
    // Limits the length of the line only; the number before the parenthesis still counts every
    // form.
    constexpr std::size_t kListed = 8;
    const std::vector<J>& forms = r["forms"].Items();
    std::string list;
    for (std::size_t i = 0; i < forms.size() && i < kListed; ++i) {
        const J& f = forms[i];
        list += (i == 0 ? "" : "; ") + f["type"].AsString() + " at " +
                std::to_string(U(f, "offset")) + ", " + std::to_string(U(f, "size")) + " bytes" +
                (f["cut"].AsUint() ? " (cut short)" : "");
    }
    // Ten forms print as "forms: 10 (", the first eight, then "; ...)".
    if (forms.size() > kListed) list += "; ...";
    std::fprintf(out, "  forms: %zu (%s)\n", forms.size(), list.c_str());
    if (!r["dmlh_total_frames"].IsNull())
        std::fprintf(out, "  dmlh: %llu frames\n", U(r, "dmlh_total_frames"));
}

void PrintText(const J& r, std::FILE* out) {
    const J& m = r["main_header"];
    std::fprintf(out, "%s\n", S(r, "file"));
    std::fprintf(out, "  size %llu bytes, duration %s, %s\n", U(r, "file_size"),
                 SecondsText(r["duration"]).c_str(), BitRateText(r["bit_rate"]).c_str());
    std::fprintf(out,
                 "  main header: %llu us per frame (%.3f frames/s), %llu frames, %llu streams, "
                 "%llux%llu\n",
                 U(m, "micro_sec_per_frame"), D(m, "frames_per_second"), U(m, "total_frames"),
                 U(m, "streams"), U(m, "width"), U(m, "height"));
    std::string flags;
    for (const J& name : m["flag_names"].Items())
        flags += " " + name.AsString();
    std::fprintf(out, "    flags:%s\n", flags.empty() ? " none" : flags.c_str());
    std::fprintf(out,
                 "    max bytes/s %llu, suggested buffer %llu, padding granularity %llu, initial "
                 "frames %llu\n",
                 U(m, "max_bytes_per_sec"), U(m, "suggested_buffer_size"),
                 U(m, "padding_granularity"), U(m, "initial_frames"));
    PrintFormsText(r, out);
    for (const J& stream : r["streams"].Items())
        PrintStreamText(stream, out);
    const J& display = r["display_chunks"];
    if (display.Items().empty()) std::fprintf(out, "  display chunks: none\n");
    for (const J& d : display.Items())
        std::fprintf(out, "  display chunk %llu: type %s, %lld bytes\n", U(d, "number"),
                     S(d, "type"), I(d, "size"));
}

// After what the file holds: why it is unfinished, and how to mend it.
std::string RepairHint(const std::string& path, const std::string& reason) {
    return path + ": the file is unfinished (its writer stopped before closing it) or cut short: " +
           reason + "; 'zebavi repair " + path + "' mends it";
}

} // namespace

bool PrintInfo(const std::vector<std::string>& paths, bool json, std::FILE* out) {
    bool allRead = true;
    J reports = J::Array();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        J report = J::Null();
        try {
            report = Gather(path);
        } catch (const ToolError& error) {
            if (paths.size() == 1) throw;
            allRead = false;
            std::fprintf(stderr, "zebavi: %s\n", error.what());
            if (json) {
                J failed = J::Object();
                failed.Add("file", J::String(NameAsUtf8(path)));
                failed.Add("error", J::String(error.what()));
                reports.Push(std::move(failed));
            }
            continue;
        }
        if (!json) {
            if (i != 0) std::fputs("\n", out);
            PrintText(report, out);
            if (!report["unfinished"].IsNull())
                std::fprintf(out, "  unfinished: %s\n",
                             RepairHint(path, report["unfinished"].AsString()).c_str());
        }
        reports.Push(std::move(report));
    }
    if (json) {
        // One file gives its object; several an array of them.
        JsonWriter writer;
        WriteJson(paths.size() == 1 ? reports.Items()[0] : reports, &writer);
        std::fprintf(out, "%s\n", writer.Text().c_str());
    }
    return allRead;
}

} // namespace zebavi::tool
