/*
 * Reports what an AVI file holds, either as indented text or as one JSON object. Gather does all
 * the reading first and fills a Report: main header, RIFF forms, streams with their decoded
 * formats and chunk totals, and display chunks. The two printers only format that Report, so an
 * error while reading is thrown before anything is written. Values that both printers derive, such
 * as flag names and stream rates, come from the small helpers above Gather, which keeps the two
 * outputs in agreement.
 */
#include "info_report.h"

#include <map>
#include <vector>

#include "avi_forms.h"
#include "avi_reader.h"
#include "json_writer.h"
#include "tool_error.h"

namespace zebavi {
namespace {

// Gather creates an entry through the map's operator[] and adds to it at once, so both sums must
// start at zero.
struct KindTotals {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};

// Gather sets at most one of hasBitmap and hasWave, by stream type; bitmap and wave mean something
// only while their flag is true. chunkCount and chunkBytes equal the sums over kinds.
struct StreamReport {
    StreamDescription stream;
    bool hasBitmap = false;
    BitmapFormat bitmap;
    bool hasWave = false;
    WaveFormat wave;
    std::uint64_t chunkCount = 0;
    std::uint64_t chunkBytes = 0;
    // Keyed by the kind's text; the map's sorted order fixes the order in which both printers list
    // the kinds.
    std::map<std::string, KindTotals> kinds;
};

struct DisplayChunk {
    unsigned number = 0;
    std::string type;
    std::int32_t size = 0;
};

// Holds copies only, because the AviReader they come from is local to Gather and closes the file
// when Gather returns.
struct Report {
    std::string path;
    MainAVIHeader main{};
    AviForms layout; // the RIFF forms and the OpenDML frame count
    std::vector<StreamReport> streams;
    std::vector<DisplayChunk> display;
};

// The order of this table is the order in which names are printed. Each entry must be a single
// bit, since FlagNames tests and clears them one by one.
constexpr std::pair<std::uint32_t, const char*> kMainFlags[] = {
    {AVIF_HASINDEX, "HASINDEX"},
    {AVIF_MUSTUSEINDEX, "MUSTUSEINDEX"},
    {AVIF_ISINTERLEAVED, "ISINTERLEAVED"},
    {0x00000800u, "TRUSTCKTYPE"},
    {AVIF_WASCAPTUREFILE, "WASCAPTUREFILE"},
    {AVIF_COPYRIGHTED, "COPYRIGHTED"},
};

// Names the known bits in table order, then adds whatever is left as one hex number, so no set bit
// goes unreported. For 0x812 the result is HASINDEX (0x10), TRUSTCKTYPE (0x800) and "0x2"; for 0
// the list is empty.
std::vector<std::string> FlagNames(std::uint32_t flags) {
    std::vector<std::string> names;
    for (const auto& [bit, name] : kMainFlags) {
        if (flags & bit) {
            names.emplace_back(name);
            // Clearing each named bit leaves exactly the unknown ones for the hex entry below.
            flags &= ~bit;
        }
    }
    if (flags != 0) {
        // The longest text is "0x" with eight digits and the terminator, 11 bytes.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", flags);
        names.emplace_back(hex);
    }
    return names;
}

// A rate of 30000 with a scale of 1001 gives 29.970. A scale of 0 yields 0.0 instead of a division
// by zero, and the cast keeps the division from being done in integers.
double RatePerSecond(const StreamHeaderFields& h) {
    return h.dwScale == 0 ? 0.0 : static_cast<double>(h.dwRate) / h.dwScale;
}

// The values 0 to 3 are small numbers rather than four printable characters, so they need names of
// their own; other values are shown as their four characters.
std::string CompressionName(std::uint32_t compression) {
    if (compression == 0) return "BI_RGB";
    if (compression == 1) return "BI_RLE8";
    if (compression == 2) return "BI_RLE4";
    if (compression == 3) return "BI_BITFIELDS";
    return FourCCText(compression);
}

// The reader is built first, so a file it refuses fails with its message before the forms are read
// in a separate pass over the same path.
Report Gather(const std::string& path) {
    AviReader avi(path);
    Report report;
    report.path = path;
    report.main = avi.MainHeader();
    report.layout = ReadAviForms(path);
    for (const auto& stream : avi.Streams()) {
        StreamReport s;
        s.stream = stream;
        const auto type = stream.fields.fccType;
        // Streams of other types, and formats the decoder turns down, keep both flags false; the
        // text report then gives just the format's size, and the JSON leaves the format object
        // out.
        if (type == FourCC("vids") || type == FourCC("iavs"))
            s.hasBitmap = DecodeBitmapFormat(stream.format.data(), stream.format.size(), &s.bitmap);
        else if (type == FourCC("auds"))
            s.hasWave = DecodeWaveFormat(stream.format.data(), stream.format.size(), &s.wave);
        report.streams.push_back(s);
    }
    // Iterates by reference, since the totals must land in the report's own entries.
    for (auto& s : report.streams) {
        for (const auto& chunk : avi.Chunks(s.stream.number)) {
            // Going through 32 bits first stops sign extension: a length of -2147483648 is counted
            // as 2147483648, not as a value near 2^64.
            const auto bytes = static_cast<std::uint64_t>(static_cast<std::uint32_t>(chunk.length));
            ++s.chunkCount;
            s.chunkBytes += bytes;
            auto& kind = s.kinds[KindText(chunk.kind)];
            ++kind.count;
            kind.bytes += bytes;
        }
    }
    // Asks for 0, 1, 2 and so on until the library refuses a number. The bound keeps n within the
    // 16 bits of the call's argument, so the highest number asked for is 65534.
    for (unsigned n = 0; n < 65535; ++n) {
        std::int32_t size = 0;
        std::uint8_t type[4] = {};
        if (AVIGETDISPCHUNKINFO(avi.Record(), static_cast<std::uint16_t>(n), &size, type) != 1)
            break;
        report.display.push_back({n, FourCCText(Le32(type)), size});
    }
    return report;
}

// "forms: 2 (AVI  at 0, 1074217446 bytes; AVIX at 1074217446, 184620344 bytes)"
// and the OpenDML header's frame count, which counts the frames of every form.
void PrintForms(const AviForms& layout, std::FILE* out) {
    // Caps the listing, not the count: ten forms print as "forms: 10" with the first eight
    // described and "; ..." after them.
    constexpr std::size_t kListed = 8;
    std::string list;
    for (std::size_t i = 0; i < layout.forms.size() && i < kListed; ++i) {
        const RiffForm& f = layout.forms[i];
        // The parentheses around each conditional are needed because + binds tighter than ?:.
        list += (i == 0 ? "" : "; ") + FourCCText(f.type) + " at " + std::to_string(f.offset) +
                ", " + std::to_string(f.size) + " bytes" + (f.cut ? " (cut short)" : "");
    }
    if (layout.forms.size() > kListed) list += "; ...";
    std::fprintf(out, "  forms: %zu (%s)\n", layout.forms.size(), list.c_str());
    // Printed only when the header was found, so a stored count of 0 stays distinct from no header
    // at all.
    if (layout.hasDmlh) std::fprintf(out, "  dmlh: %u frames\n", layout.dmlhFrames);
}

void PrintText(const Report& r, std::FILE* out) {
    const MainAVIHeader& m = r.main;
    std::fprintf(out, "%s\n", r.path.c_str());
    // 40000 us per frame gives 25.000 frames/s; a header that stores 0 is shown as 0.000 instead
    // of dividing by it.
    const double fps = m.dwMicroSecPerFrame == 0 ? 0.0 : 1e6 / m.dwMicroSecPerFrame;
    std::fprintf(out,
                 "  main header: %u us per frame (%.3f frames/s), %u frames, %u streams, %ux%u\n",
                 m.dwMicroSecPerFrame, fps, m.dwTotalFrames, m.dwStreams, m.dwWidth, m.dwHeight);
    // Each name brings its own leading space, which is why the format below has none after the
    // colon and the fallback is " none".
    std::string flags;
    for (const auto& name : FlagNames(m.dwFlags))
        flags += " " + name;
    std::fprintf(out, "    flags:%s\n", flags.empty() ? " none" : flags.c_str());
    std::fprintf(
        out, "    max bytes/s %u, suggested buffer %u, padding granularity %u, initial frames %u\n",
        m.dwMaxBytesPerSec, m.dwSuggestedBufferSize, m.dwPaddingGranularity, m.dwInitialFrames);
    PrintForms(r.layout, out);
    for (const auto& s : r.streams) {
        const StreamHeaderFields& h = s.stream.fields;
        // Chooses only the unit word; each type other than "vids", "iavs" included, is reported in
        // samples.
        const bool video = h.fccType == FourCC("vids");
        std::fprintf(out, "  stream %u: %s, handler %s, rate %u/%u (%.3f %s/s), length %u\n",
                     s.stream.number, FourCCText(h.fccType).c_str(),
                     FourCCText(h.fccHandler).c_str(), h.dwRate, h.dwScale, RatePerSecond(h),
                     video ? "frames" : "samples", h.dwLength);
        // Quality is shown signed, so a stored 0xFFFFFFFF reads as -1.
        std::fprintf(out, "    start %u, suggested buffer %u, quality %d, sample size %u\n",
                     h.dwStart, h.dwSuggestedBufferSize, static_cast<std::int32_t>(h.dwQuality),
                     h.dwSampleSize);
        if (s.hasBitmap) {
            const BitmapFormat& b = s.bitmap;
            // A negative height marks rows stored from the top down: -480 is printed as 480 with
            // "(top-down)". The JSON report keeps the sign instead.
            std::fprintf(out, "    format: BITMAPINFOHEADER %dx%d%s, %u bits, %s, %u colours\n",
                         b.biWidth, b.biHeight < 0 ? -b.biHeight : b.biHeight,
                         b.biHeight < 0 ? " (top-down)" : "", b.biBitCount,
                         CompressionName(b.biCompression).c_str(), BitmapColorCount(b));
        } else if (s.hasWave) {
            const WaveFormat& w = s.wave;
            // An empty name drops the parentheses too, leaving the bare tag number.
            const std::string name = WaveFormatName(w.wFormatTag);
            std::fprintf(out,
                         "    format: WAVEFORMATEX tag %u%s%s%s, %u channel%s, %u Hz, %u bits, "
                         "block %u, %u bytes/s\n",
                         w.wFormatTag, name.empty() ? "" : " (", name.c_str(),
                         name.empty() ? "" : ")", w.nChannels, w.nChannels == 1 ? "" : "s",
                         w.nSamplesPerSec, w.wBitsPerSample, w.nBlockAlign, w.nAvgBytesPerSec);
        } else {
            std::fprintf(out, "    format: %zu bytes\n", s.stream.format.size());
        }
        if (s.stream.extraSize != 0)
            std::fprintf(out, "    extra data: %d bytes\n", s.stream.extraSize);
        std::string kinds;
        for (const auto& [kind, totals] : s.kinds)
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(totals.count) + " " + kind;
        // The casts match %llu on platforms where std::uint64_t is unsigned long.
        std::fprintf(out, "    chunks: %llu, %llu bytes%s%s%s\n",
                     static_cast<unsigned long long>(s.chunkCount),
                     static_cast<unsigned long long>(s.chunkBytes), kinds.empty() ? "" : " (",
                     kinds.c_str(), kinds.empty() ? "" : ")");
    }
    if (r.display.empty()) {
        std::fprintf(out, "  display chunks: none\n");
    } else {
        for (const auto& d : r.display)
            std::fprintf(out, "  display chunk %u: type %s, %d bytes\n", d.number, d.type.c_str(),
                         d.size);
    }
}

// Builds the whole document in memory and writes it with one call at the end. Each Begin needs its
// End, and inside an object each value needs its Key just before it. The key names are what
// readers of the output depend on, so renaming one changes the format.
void PrintJson(const Report& r, std::FILE* out) {
    const MainAVIHeader& m = r.main;
    JsonWriter j;
    j.BeginObject();
    j.Key("file");
    j.String(r.path);
    j.Key("main_header");
    j.BeginObject();
    j.Key("micro_sec_per_frame");
    j.Uint(m.dwMicroSecPerFrame);
    j.Key("frames_per_second");
    j.Decimal(m.dwMicroSecPerFrame == 0 ? 0.0 : 1e6 / m.dwMicroSecPerFrame, 6);
    j.Key("max_bytes_per_sec");
    j.Uint(m.dwMaxBytesPerSec);
    j.Key("padding_granularity");
    j.Uint(m.dwPaddingGranularity);
    // The raw number goes out beside the names, so a consumer need not parse the hex entry to get
    // at unknown bits.
    j.Key("flags");
    j.Uint(m.dwFlags);
    j.Key("flag_names");
    j.BeginArray();
    for (const auto& name : FlagNames(m.dwFlags))
        j.String(name);
    j.EndArray();
    j.Key("total_frames");
    j.Uint(m.dwTotalFrames);
    j.Key("initial_frames");
    j.Uint(m.dwInitialFrames);
    // This is the count the main header claims; the top-level "streams" array holds the streams
    // actually read, and the two can differ.
    j.Key("streams");
    j.Uint(m.dwStreams);
    j.Key("suggested_buffer_size");
    j.Uint(m.dwSuggestedBufferSize);
    j.Key("width");
    j.Uint(m.dwWidth);
    j.Key("height");
    j.Uint(m.dwHeight);
    j.EndObject();
    j.Key("forms");
    j.BeginArray();
    for (const RiffForm& f : r.layout.forms) {
        j.BeginObject();
        j.Key("type");
        j.String(FourCCText(f.type));
        j.Key("offset");
        j.Uint(f.offset);
        j.Key("size");
        j.Uint(f.size);
        j.Key("cut");
        j.Bool(f.cut);
        j.EndObject();
    }
    j.EndArray();
    // The key is present in either case, with null when there is no such header, so that 0 remains
    // a real count.
    j.Key("dmlh_total_frames");
    if (r.layout.hasDmlh)
        j.Uint(r.layout.dmlhFrames);
    else
        j.Null();
    j.Key("streams");
    j.BeginArray();
    for (const auto& s : r.streams) {
        const StreamHeaderFields& h = s.stream.fields;
        j.BeginObject();
        j.Key("number");
        j.Uint(s.stream.number);
        j.Key("type");
        j.String(FourCCText(h.fccType));
        j.Key("handler");
        j.String(FourCCText(h.fccHandler));
        j.Key("flags");
        j.Uint(h.dwFlags);
        j.Key("scale");
        j.Uint(h.dwScale);
        j.Key("rate");
        j.Uint(h.dwRate);
        j.Key("per_second");
        j.Decimal(RatePerSecond(h), 6);
        j.Key("start");
        j.Uint(h.dwStart);
        j.Key("length");
        j.Uint(h.dwLength);
        j.Key("suggested_buffer_size");
        j.Uint(h.dwSuggestedBufferSize);
        j.Key("quality");
        j.Int(static_cast<std::int32_t>(h.dwQuality));
        j.Key("sample_size");
        j.Uint(h.dwSampleSize);
        j.Key("format_size");
        j.Uint(s.stream.format.size());
        j.Key("extra_data_size");
        j.Int(s.stream.extraSize);
        // "bitmap" and "wave" are left out, not set to null, when no format was decoded; at most
        // one of them appears per stream.
        if (s.hasBitmap) {
            const BitmapFormat& b = s.bitmap;
            j.Key("bitmap");
            j.BeginObject();
            j.Key("width");
            j.Int(b.biWidth);
            j.Key("height");
            j.Int(b.biHeight);
            j.Key("bit_count");
            j.Uint(b.biBitCount);
            j.Key("compression");
            j.String(CompressionName(b.biCompression));
            j.Key("size_image");
            j.Uint(b.biSizeImage);
            j.Key("colors");
            j.Uint(BitmapColorCount(b));
            j.EndObject();
        }
        if (s.hasWave) {
            const WaveFormat& w = s.wave;
            j.Key("wave");
            j.BeginObject();
            j.Key("format_tag");
            j.Uint(w.wFormatTag);
            j.Key("format_name");
            j.String(WaveFormatName(w.wFormatTag));
            j.Key("pcm");
            j.Bool(w.isPcm);
            j.Key("channels");
            j.Uint(w.nChannels);
            j.Key("samples_per_sec");
            j.Uint(w.nSamplesPerSec);
            j.Key("avg_bytes_per_sec");
            j.Uint(w.nAvgBytesPerSec);
            j.Key("block_align");
            j.Uint(w.nBlockAlign);
            j.Key("bits_per_sample");
            j.Uint(w.wBitsPerSample);
            j.EndObject();
        }
        j.Key("chunks");
        j.BeginObject();
        j.Key("count");
        j.Uint(s.chunkCount);
        j.Key("bytes");
        j.Uint(s.chunkBytes);
        j.Key("kinds");
        j.BeginObject();
        // The kind texts serve as object keys; coming from a map, they cannot repeat within a
        // stream.
        for (const auto& [kind, totals] : s.kinds) {
            j.Key(kind);
            j.BeginObject();
            j.Key("count");
            j.Uint(totals.count);
            j.Key("bytes");
            j.Uint(totals.bytes);
            j.EndObject();
        }
        // Closes, in turn, the kinds, the chunks object and the stream.
        j.EndObject();
        j.EndObject();
        j.EndObject();
    }
    j.EndArray();
    j.Key("display_chunks");
    j.BeginArray();
    for (const auto& d : r.display) {
        j.BeginObject();
        j.Key("number");
        j.Uint(d.number);
        j.Key("type");
        j.String(d.type);
        j.Key("size");
        j.Int(d.size);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    // Passed as an argument to "%s" because the text may contain percent signs, for instance from
    // the path.
    std::fprintf(out, "%s\n", j.Text().c_str());
}

} // namespace

// Errors from Gather pass through to the caller with nothing yet written to out.
void PrintInfo(const std::string& path, bool json, std::FILE* out) {
    const Report report = Gather(path);
    if (json)
        PrintJson(report, out);
    else
        PrintText(report, out);
}

} // namespace zebavi
