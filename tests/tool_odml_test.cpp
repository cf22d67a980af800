// The zebavi tool on OpenDML files (RIFF "AVIX" forms after the first, built
// byte by byte): info reports the forms and the OpenDML frame count, frames
// and audio read every form, repair settles a last form left open.
#include <gtest/gtest.h>

#include <zebavi40.h>

#include "support/avi_builder.h"
#include "support/odml_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {

namespace {

class ToolOdml : public ::testing::Test {
  protected:
    void SetUp() override {
        built_ = BuildOdml(layout_);
        WriteFile(path_, built_.bytes.Flat());
    }
    std::string Forms() const {
        const std::uint64_t f1 = built_.forms[1], f2 = built_.forms[2];
        return "forms: 3 (AVI  at 0, " + std::to_string(f1) + " bytes; AVIX at " +
               std::to_string(f1) + ", " + std::to_string(f2 - f1) + " bytes; AVIX at " +
               std::to_string(f2) + ", " + std::to_string(built_.bytes.size() - f2) + " bytes)";
    }
    TempDir dir_;
    std::string path_ = dir_.File("odml.avi");
    OdmlLayout layout_ = SmallOdmlLayout();
    OdmlFile built_;
};

TEST_F(ToolOdml, InfoReportsTheFormsAndTheOpenDmlFrameCount) {
    const ToolRun text = RunZebavi({"info", path_});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\n  " + Forms() + "\n  dmlh: 7 frames\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("chunks: 7, 104 bytes (6 dc, 1 pc)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("chunks: 5, 75 bytes (5 wb)"), std::string::npos) << text.out;

    const ToolRun json = RunZebavi({"info", path_, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string second = "{\"type\":\"AVIX\",\"offset\":" + std::to_string(built_.forms[1]);
    EXPECT_NE(json.out.find("\"forms\":[{\"type\":\"AVI \",\"offset\":0,"), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(second), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"dmlh_total_frames\":7"), std::string::npos) << json.out;

    // A file cut inside its last form: that form is marked.
    Bytes cut = built_.bytes.Flat();
    cut.data.resize(built_.chunks[2][1]);
    WriteFile(path_, cut);
    const ToolRun cutText = RunZebavi({"info", path_});
    ASSERT_EQ(cutText.status, 0) << cutText.err;
    EXPECT_NE(
        cutText.out.find(std::to_string(cut.size() - built_.forms[2]) + " bytes (cut short))"),
        std::string::npos)
        << cutText.out;
}

// A file of one form without an OpenDML header: no dmlh line, and null. One
// of ten forms: the text lists the first eight, the JSON all ten.
TEST_F(ToolOdml, InfoListsEightFormsAndGivesNullWithoutAnOpenDmlHeader) {
    const Bytes strl =
        List("strl", {Chunk("strh", StreamHeader("vids")), Chunk("strf", Pattern(40))});
    const Bytes one = Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader(0, 0, 1)), strl}),
                                    List("movi", {}), Chunk("idx1", {})});
    const std::string size = std::to_string(one.size());
    WriteFile(path_, one);
    const ToolRun plain = RunZebavi({"info", path_});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("\n  forms: 1 (AVI  at 0, " + size + " bytes)\n  stream 0:"),
              std::string::npos)
        << plain.out;
    const ToolRun plainJson = RunZebavi({"info", path_, "--json"});
    EXPECT_NE(plainJson.out.find(R"("forms":[{"type":"AVI ","offset":0,"size":)" + size +
                                 R"(,"cut":false}],"dmlh_total_frames":null,"streams":[)"),
              std::string::npos)
        << plainJson.out;

    OdmlLayout ten;
    for (int form = 0; form < 10; ++form)
        ten.forms.push_back({{"00dc", Pattern(16, static_cast<std::uint8_t>(form))}});
    const OdmlFile built = BuildOdml(ten);
    WriteFile(path_, built.bytes.Flat());
    const ToolRun text = RunZebavi({"info", path_});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string eighth = "AVIX at " + std::to_string(built.forms[7]) + ", " +
                               std::to_string(built.forms[8] - built.forms[7]) + " bytes; ...)\n";
    EXPECT_NE(text.out.find("  forms: 10 (AVI  at 0, "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(eighth), std::string::npos) << text.out;
    const ToolRun json = RunZebavi({"info", path_, "--json"});
    const std::string tenth = "{\"type\":\"AVIX\",\"offset\":" + std::to_string(built.forms[9]) +
                              ",\"size\":" + std::to_string(built.bytes.size() - built.forms[9]) +
                              ",\"cut\":false}],\"dmlh_total_frames\":0,";
    EXPECT_NE(json.out.find(tenth), std::string::npos) << json.out;
}

// Frames of every form, each with the colour table as the palette change in
// the second form leaves it; the sound of every form joined.
TEST_F(ToolOdml, FramesAndAudioReadEveryForm) {
    const ToolRun frames = RunZebavi({"frames", path_, dir_.File("frames")});
    ASSERT_EQ(frames.status, 0) << frames.err;
    ASSERT_EQ(FilesIn(dir_.File("frames")).size(), 6u);
    int n = 0;
    for (const OdmlChunk& chunk : StreamChunks(layout_, "00")) {
        if (chunk.id == "00pc") continue;
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06d.bmp", n);
        const Bytes bmp = ReadFile(dir_.File("frames") + name);
        const std::uint32_t pixels = bmp.U32At(10);
        ASSERT_EQ(bmp.size(), pixels + 16) << name;
        EXPECT_EQ(std::vector<std::uint8_t>(bmp.data.begin() + pixels, bmp.data.end()),
                  chunk.data.data)
            << name;
        // Colour 1: white, then (200, 100, 50) from the palette change on.
        const std::uint32_t colour1 = bmp.U32At(pixels - 256 * 4 + 4);
        EXPECT_EQ(colour1, n < 3 ? 0x00FFFFFFu : 0x00C86432u) << name;
        ++n;
    }

    const ToolRun audio = RunZebavi({"audio", path_, dir_.File("sound.wav")});
    ASSERT_EQ(audio.status, 0) << audio.err;
    Bytes joined;
    for (const OdmlChunk& chunk : StreamChunks(layout_, "01"))
        joined.Append(chunk.data);
    const Bytes wav = ReadFile(dir_.File("sound.wav"));
    ASSERT_GE(wav.size(), 44u + joined.size());
    EXPECT_EQ(wav.FourCCAt(36), "data");
    EXPECT_EQ(wav.U32At(40), joined.size());
    EXPECT_EQ(std::vector<std::uint8_t>(wav.data.begin() + 44, wav.data.begin() + 44 + 75),
              joined.data);
}

// The file cut at every byte of its last form, with that form's sizes left
// open as a writer leaves them (0xFFFFFFFF): the repaired file reads every
// chunk whose data lies whole before the cut (a missing fill byte is
// added), its last form and movie list end where the file ends, and a
// second repair finds nothing to do.
TEST_F(ToolOdml, RepairSettlesAnOpenLastForm) {
    Bytes open = built_.bytes.Flat();
    for (std::uint64_t field : {built_.forms[2] + 4, built_.movies[2] + 4})
        for (int i = 0; i < 4; ++i)
            open.data[field + i] = 0xFF;
    const std::string cut = dir_.File("cut.avi"), repaired = dir_.File("repaired.avi");
    for (std::size_t length = built_.movies[2] + 12; length <= open.size(); ++length) {
        Bytes copy = open;
        copy.data.resize(length);
        WriteFile(cut, copy);
        const ToolRun run = RunZebavi({"repair", cut, "-o", repaired});
        ASSERT_EQ(run.status, 0) << length << ": " << run.err;
        const Bytes settled = ReadFile(repaired);
        EXPECT_EQ(settled.size() % 2, 0u) << length;
        for (std::uint64_t list : {built_.forms[2], built_.movies[2]})
            EXPECT_EQ(list + 8 + settled.U32At(list + 4), settled.size()) << length;
        const ToolRun again = RunZebavi({"repair", repaired});
        EXPECT_NE(again.out.find("nothing to repair"), std::string::npos) << length << again.out;
        std::size_t frames = 0, sounds = 0; // of the layout, whole in the copy
        for (int form = 0; form < 3; ++form)
            for (std::size_t i = 0; i < layout_.forms[form].size(); ++i) {
                const OdmlChunk& c = layout_.forms[form][i];
                if (built_.chunks[form][i] + 8 + c.data.size() > length) continue;
                if (c.id.compare(0, 2, "00") == 0) ++frames;
                if (c.id.compare(0, 2, "01") == 0) ++sounds;
            }
        OpenedAvi file(repaired, settled);
        ASSERT_TRUE(file) << length;
        std::size_t read[2] = {0, 0};
        for (std::uint16_t stream = 0; stream < 2; ++stream) {
            const std::vector<OdmlChunk> chunks = StreamChunks(layout_, stream == 0 ? "00" : "01");
            for (std::int32_t k = 0; k < static_cast<std::int32_t>(chunks.size()); ++k) {
                std::vector<std::uint8_t> data(chunks[k].data.size());
                if (AVIGETCHUNK(file.get(), stream, k, data.data(),
                                static_cast<std::int32_t>(data.size())) == AVI_READ_OK &&
                    data == chunks[k].data.data)
                    ++read[stream];
            }
        }
        EXPECT_EQ(read[0], frames) << "cut at " << length;
        EXPECT_EQ(read[1], sounds) << "cut at " << length;
    }
}

} // namespace

} // namespace zebavi::test
