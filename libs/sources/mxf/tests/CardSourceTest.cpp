// Panasonic and Canon card folders made at test time: ffmpeg makes the MXF files, small
// templates the clip files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "libs/common/testing/HangBreaker.h"
#include "libs/common/testing/TempDir.h"
#include "libs/runtime/Barrier.h"
#include "libs/runtime/audioFrame.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/sources/mxf/CanonMxfClipSource.h"
#include "libs/sources/mxf/MxfDemuxParser.h"
#include "libs/sources/mxf/PanasonicMxfSource.h"
#include "libs/sources/testing/MxfFixtures.h"
#include "libs/common/ConversionParameterKeys.h"

namespace fs = std::filesystem;
using namespace qb::sources;
using namespace qb::transcode;
using namespace qb::runtime;
using qb::test::ffmpeg;

namespace {

std::int64_t number(const qb::Value& d, const char* key) {
    const qb::Value* v = d.find(key);
    return v && v->toInt64() ? *v->toInt64() : -1;
}

std::string text(const qb::Value& d, const char* key) {
    const qb::Value* v = d.find(key);
    return v && v->text() ? *v->text() : "<none>";
}

std::vector<std::string> names(const qb::Value& d) {
    std::vector<std::string> out;
    if (const qb::Value* v = d.find(kClipRootName); v && v->array())
        for (const auto& n : *v->array()) out.push_back(n.text() ? *n.text() : "?");
    return out;
}

struct P2Clip {
    std::string name;
    int duration = 3;
    std::string previous{}, next{};  // ClipName of the neighbours in a chain
    int tracks = 2;
    int avcClass = 100;
    std::string codec = "AVC-I_720/59.94p";
};

std::string p2Xml(const P2Clip& c) {
    std::string relation;
    if (!c.previous.empty() || !c.next.empty()) {
        relation = "<Relation><OffsetInShot>0</OffsetInShot><Connection>";
        if (!c.previous.empty()) relation += "<Previous><ClipName>" + c.previous + "</ClipName></Previous>";
        if (!c.next.empty()) relation += "<Next><ClipName>" + c.next + "</ClipName></Next>";
        relation += "</Connection></Relation>";
    }
    std::string audio;
    for (int i = 0; i < c.tracks; ++i)
        audio += "<Audio><SamplingRate>48000</SamplingRate><BitsPerSample>16</BitsPerSample></Audio>";
    const std::string codec = c.codec;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<P2Main xmlns=\"urn:schemas-Professional-Plug-in:P2:ClipMetadata:v3.1\"><ClipContent>"
           "<ClipName>" + c.name + "</ClipName>"
           "<GlobalClipID>060A2B340101010501010D4313000000AB12CD34EF56789001234567890ABCDE</GlobalClipID>"
           "<Duration>" + std::to_string(c.duration) + "</Duration><EditUnit>1001/60000</EditUnit>" + relation +
           "<EssenceList><Video><Codec Class=\"" + std::to_string(c.avcClass) + "\">" + codec + "</Codec>"
           "<FrameRate DropFrameFlag=\"true\">59.94p</FrameRate><StartTimecode>01:00:00:00</StartTimecode></Video>" +
           audio + "</EssenceList><ClipMetadata><Device><Manufacturer>MakerX</Manufacturer><ModelName>CAM-1</ModelName>"
           "</Device><Shoot><StartDate>2011-08-23T10:15:30+09:00</StartDate></Shoot></ClipMetadata>"
           "</ClipContent></P2Main>\n";
}

// REEL_A/CARD1/CONTENTS/{CLIP,VIDEO,AUDIO} under `root`.
struct P2Card {
    fs::path contents;
    explicit P2Card(const fs::path& root) : contents(root / "REEL_A" / "CARD1" / "CONTENTS") {
        for (const char* f : {"CLIP", "VIDEO", "AUDIO"}) fs::create_directories(contents / f);
    }
    fs::path clip(const P2Clip& c) const {
        const fs::path file = contents / "CLIP" / (c.name + ".XML");
        std::ofstream(file) << p2Xml(c);
        return file;
    }
    // The clip's essence: AVC-Intra picture and one PCM file per track.
    bool essence(const P2Clip& c) const {
        if (!ffmpeg(qb::test::avcIntraArguments(c.avcClass, c.duration, "mxf_opatom"), contents / "VIDEO" / (c.name + ".MXF")))
            return false;
        for (int i = 0; i < c.tracks; ++i) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%02d.MXF", i);
            if (!ffmpeg(qb::test::pcmAtomArguments(c.duration * 1001.0 / 60000.0, 440 * (i + 1)),
                        contents / "AUDIO" / (c.name + suffix)))
                return false;
        }
        return true;
    }
};

struct Seen {
    std::vector<PipeMessageTag> video, audio;
    std::vector<std::uint32_t> frameNumbers, completions;
    std::vector<std::uint32_t> audioTracks, audioCounts;
    std::vector<std::vector<std::uint8_t>> frames;
};

// Runs the source through a pipe of test processes: init, start, and the stop once the video
// ended (or right after the start).
Seen run(QBMediaSource& source, qb::Value init, bool stopAtOnce = false) {
    PipeChannel command, video, audio;
    source.setParameters(qb::Dictionary{}, command.reader(), video.writer(), audio.writer());
    Seen seen;
    std::atomic<bool> videoEnded{false};
    qb::runtime::test::TestProc commander([&](qb::runtime::test::TestProc& self) {
        command.writer().write(PipeMessage::make(kPipeInit, PipePayload::make(std::move(init))), self);
        command.writer().write(PipeMessage::make(kPipeFrame), self);
        while (!videoEnded && !stopAtOnce) self.yieldUntil(0.001);
        command.writer().write(PipeMessage::make(kPipeEnd), self);
    });
    qb::runtime::test::TestProc videoReader([&](qb::runtime::test::TestProc& self) {
        for (;;) {
            PipeMessagePtr m = video.reader().read(self);
            seen.video.push_back(m->messageTag());
            if (auto* f = m->payload().get<videoFrame>()) {
                seen.frameNumbers.push_back(f->getFrameNumber());
                seen.completions.push_back(f->completed());
                seen.frames.push_back(f->imageData());
            }
            if (m->messageTag() == kPipeEndVideo) videoEnded = true;
            if (m->messageTag() == kPipeEnd) return;
        }
    });
    qb::runtime::test::TestProc audioReader([&](qb::runtime::test::TestProc& self) {
        for (;;) {
            PipeMessagePtr m = audio.reader().read(self);
            seen.audio.push_back(m->messageTag());
            if (auto* a = m->payload().get<audioFrame>()) {
                tQBHD_AudioInfo info{};
                a->getAudioInfo(&info);
                seen.audioTracks.push_back(info.trackNumber);
                seen.audioCounts.push_back(info.sampleCount);
            }
            if (m->messageTag() == kPipeEnd) return;
        }
    });
    Barrier barrier(1);
    source.SpawnProcess(barrier);
    commander.SpawnProcess(barrier);
    videoReader.SpawnProcess(barrier);
    audioReader.SpawnProcess(barrier);
    barrier.BarrierSync(nullptr);
    return seen;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(PanasonicMxfSource, DescribesAClipFromItsXml) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    qb::test::TempDir dir("p2");
    P2Card card(dir.path);
    const fs::path file = card.clip({"0001AB", 3, "", "", 2, 50});
    PanasonicMxfSource source;
    const qb::Value d = source.mutableDescriptionFor(file, std::string("REEL_A"));
    EXPECT_EQ(number(d, kClipFrameCount), 3);
    EXPECT_EQ(names(d), std::vector<std::string>{"0001AB"});
    EXPECT_EQ(number(d, kClipFrameDuration), 1001);
    EXPECT_EQ(number(d, kClipTimescale), 60000);
    EXPECT_EQ(number(d, kRDCFrameWidth), 960);
    EXPECT_EQ(number(d, kRDCFrameHeight), 720);
    EXPECT_EQ(number(d, kTrackWidth), 1280);
    EXPECT_EQ(number(d, kClipDataFormat), fourCC("ai5p"));
    EXPECT_EQ(number(d, kClipGrouping), 8);
    EXPECT_FLOAT_EQ(float(*d.find(kClipSourceFrameRate)->toDouble()), 59.94f);
    EXPECT_EQ(number(d, kSourceClipInterlace), 0);
    EXPECT_EQ(number(d, kAudioTrackCount), 2);
    EXPECT_EQ(number(d, kAudioFormat), fourCC("lpcm"));
    EXPECT_EQ(number(d, kAudioBitDepth), 16);
    const qb::Value& m = *d.find(kClipMetadata);
    EXPECT_EQ(text(m, "REEL"), "REEL_A");
    EXPECT_EQ(number(m, "TIMD"), 1);
    EXPECT_EQ(number(m, "TIMB"), 60);
    EXPECT_EQ(text(m, "TIMC"), "01:00:00:00");
    EXPECT_EQ(text(m, "CMDL"), "MakerX CAM-1");
    EXPECT_EQ(text(m, "SDAT"), "2011-08-23");
    EXPECT_EQ(text(m, "STIM"), "01:15:30");
    EXPECT_EQ(source.reelNameForPath(file), "REEL_A");
    EXPECT_EQ(source.reelNameForPath("/a/b/c/d.XML"), "");
    EXPECT_EQ(number(source.mutableDescriptionFor(dir.path / "missing.XML", std::string()), kClipFrameCount), -1);
}

TEST(PanasonicMxfSource, RecognisesTheCardFromItsFolders) {
    qb::test::TempDir dir("p2");
    P2Card card(dir.path);
    PanasonicMxfSource source;
    const fs::path clip = card.contents / "CLIP";
    EXPECT_EQ(source.checkDirectory(card.contents / "VIDEO"), clip);
    EXPECT_EQ(source.checkDirectory(card.contents.parent_path()), clip);  // a card root
    fs::create_directories(dir.path / "REEL_A" / "other");
    EXPECT_EQ(source.checkDirectory(dir.path / "REEL_A"), clip);  // the first of two holds the card
    fs::remove_all(card.contents / "AUDIO");
    EXPECT_FALSE(source.checkDirectory(card.contents));
}

// A chain is followed from its first clip; from a later one only the rest is described. A
// loop and a name leading out of the card end the walk instead of the stack or the card.
TEST(PanasonicMxfSource, SpannedChainsAndHostileChains) {
    qb::test::TempDir dir("p2");
    P2Card card(dir.path);
    const fs::path a = card.clip({"0001AA", 3, "", "0002AA"});
    const fs::path b = card.clip({"0002AA", 3, "0001AA", "0003AA"});
    card.clip({"0003AA", 2, "0002AA", ""});
    PanasonicMxfSource source;
    qb::Value d = source.mutableDescriptionFor(a, std::string());
    EXPECT_EQ(names(d), (std::vector<std::string>{"0001AA", "0002AA", "0003AA"}));
    EXPECT_EQ(number(d, kClipFrameCount), 8);
    d = source.mutableDescriptionFor(b, std::string());
    EXPECT_EQ(names(d), (std::vector<std::string>{"0002AA", "0003AA"}));
    EXPECT_EQ(number(d, kClipFrameCount), 5);
    EXPECT_FALSE(d.find(kSourceFilePath));

    const fs::path loop = card.clip({"0001LP", 3, "", "0002LP"});
    card.clip({"0002LP", 3, "0001LP", "0001LP"});
    d = source.mutableDescriptionFor(loop, std::string());
    EXPECT_EQ(names(d), (std::vector<std::string>{"0001LP", "0002LP"}));
    EXPECT_EQ(number(d, kClipFrameCount), 6);

    // "../VIDEO/0009XX" would read a file beside the clip folder.
    std::ofstream(card.contents / "VIDEO" / "0009XX.XML") << p2Xml({"0009XX", 50});
    const fs::path out = card.clip({"0001UP", 3, "", "../VIDEO/0009XX"});
    d = source.mutableDescriptionFor(out, std::string());
    EXPECT_EQ(names(d), std::vector<std::string>{"0001UP"});
    EXPECT_EQ(number(d, kClipFrameCount), 3);
    // Names libavformat would take for protocols are no clip names.
    const fs::path web = card.clip({"0001WB", 3, "", "subfile,,start,0,end,0,,:0002AA"});
    d = source.mutableDescriptionFor(web, std::string());
    EXPECT_EQ(names(d), std::vector<std::string>{"0001WB"});
    const fs::path http = card.contents / "CLIP" / "0001HT.XML";
    std::ofstream(http) << p2Xml({"http:0001AA"});
    EXPECT_EQ(number(source.mutableDescriptionFor(http, std::string()), kClipFrameCount), -1);
    const fs::path own = card.contents / "CLIP" / "0001OW.XML";
    std::ofstream(own) << p2Xml({"../VIDEO/0009XX"});
    EXPECT_EQ(number(source.mutableDescriptionFor(own, std::string()), kClipFrameCount), -1);
}

// The movie references the card's files where the parser puts the units; a run sends frames
// numbered from 1 with their bytes, and half-second sound blocks alternating over the tracks.
TEST(PanasonicMxfSource, AssemblesASpannedClipAndRunsIt) {
    qb::test::TempDir dir("p2");
    P2Card card(dir.path);
    const P2Clip first{"0001AA", 3, "", "0002AA"}, second{"0002AA", 2, "0001AA", ""};
    const fs::path a = card.clip(first);
    card.clip(second);
    ASSERT_TRUE(card.essence(first));
    ASSERT_TRUE(card.essence(second));
    PanasonicMxfSource source;
    ASSERT_TRUE(source.OpenQuickTimeFile(a, nullptr));
    const MxfCardMovie& m = *source.movie();
    ASSERT_EQ(m.video.size(), 5u);
    ASSERT_EQ(m.sound.size(), 2u);
    const fs::path video1 = card.contents / "VIDEO" / "0001AA.MXF";
    auto parser = MxfDemuxParser::open(video1);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_GT(parser->nextEditUnit(), 0);
        const MxfUnit u = *parser->takeVideo();
        EXPECT_EQ(m.files[m.video[i].file], video1);
        EXPECT_EQ(m.video[i].offset, u.fileOffset);
        EXPECT_FALSE(m.video[i].notSync);
    }
    EXPECT_EQ(m.files[m.video[3].file], card.contents / "VIDEO" / "0002AA.MXF");
    std::uint64_t soundSamples = 0;
    for (const auto& b : m.sound[1]) soundSamples += b.samples;
    EXPECT_NEAR(double(soundSamples), 5 * 1001 * 48000.0 / 60000, 2000);

    const Seen seen = run(source, qb::Dictionary{{kConvertAudio, 1}, {kAudioTrackBase, 3}});
    EXPECT_EQ(seen.frameNumbers, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(seen.completions, (std::vector<std::uint32_t>{200, 400, 600, 800, 1000}));
    const std::string bytes = readFile(video1);
    ASSERT_EQ(seen.frames.size(), 5u);
    EXPECT_EQ(std::string(seen.frames[0].begin(), seen.frames[0].end()),
              bytes.substr(std::size_t(m.video[0].offset), m.video[0].size));
    ASSERT_GE(seen.audioTracks.size(), 2u);
    EXPECT_EQ(seen.audioTracks[0], 3u);
    EXPECT_EQ(seen.audioTracks[1], 4u);
    EXPECT_EQ(seen.video.back(), kPipeEnd);
    EXPECT_EQ(seen.video[seen.video.size() - 2], kPipeEndVideo);
    EXPECT_EQ(seen.audio.front(), kPipeInit);
    EXPECT_EQ(seen.audio.back(), kPipeEnd);
}

// Without audio the audio output hears exactly one message, the end of its pipe; a start past
// the in point counts frames from 1 all the same.
TEST(PanasonicMxfSource, RunWithoutAudioAndFromAnInPoint) {
    qb::test::TempDir dir("p2");
    P2Card card(dir.path);
    const P2Clip clip{"0001AA", 4, "", "", 0};
    const fs::path a = card.clip(clip);
    ASSERT_TRUE(card.essence(clip));
    PanasonicMxfSource source;
    ASSERT_TRUE(source.OpenQuickTimeFile(a, nullptr));
    const Seen seen = run(source, qb::Dictionary{{kInPointFrameNumber, 2}, {kOutPointFrameNumber, 4}});
    EXPECT_EQ(seen.audio, std::vector<PipeMessageTag>{kPipeEnd});
    // Sample 2 is frame 3.
    EXPECT_EQ(seen.frameNumbers, (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(seen.completions, (std::vector<std::uint32_t>{500, 1000}));
}

// A source without a movie writes only the end of the pipe on its video output.
TEST(PanasonicMxfSource, WithoutAMovieOnlyTheEndIsWritten) {
    PanasonicMxfSource source;
    const Seen seen = run(source, qb::Dictionary{}, true);
    EXPECT_EQ(seen.video, std::vector<PipeMessageTag>{kPipeEnd});
}

namespace {

// CONTENTS/CLIPS001/<clip>/<clip>.XML and <clip>01.MXF… under root/<reel>.
fs::path canonClip(const fs::path& root, const std::string& clip, const std::vector<int>& segments, int tracks,
                   const std::string& soundCodec = "pcm_s16le", const std::string& videoExtra = {}) {
    const fs::path folder = root / "REEL_B" / "CONTENTS" / "CLIPS001" / clip;
    fs::create_directories(folder);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%02zu.MXF", i + 1);
        if (!ffmpeg(qb::test::mpeg2Op1aArguments(segments[i], tracks, "10:20:30:00", soundCodec, videoExtra), folder / (clip + suffix)))
            return {};
    }
    const fs::path xml = folder / (clip + ".XML");
    std::ofstream(xml) << "<?xml version=\"1.0\"?>\n<VideoClipInfo><VideoClip><Device><Manufacturer>MakerY"
                          "</Manufacturer><ModelName>XF-1</ModelName><SerialNo>123456</SerialNo></Device>"
                          "</VideoClip></VideoClipInfo>\n";
    return xml;
}

}  // namespace

TEST(CanonMxfClipSource, DescribesRecognisesAndAssemblesAClip) {
    qb::test::TempDir dir("canon");
    const fs::path xml = canonClip(dir.path, "AA0001", {3, 2}, 2);
    ASSERT_FALSE(xml.empty());
    CanonMxfClipSource source;
    EXPECT_EQ(source.checkDirectory(dir.path / "REEL_B"), dir.path / "REEL_B" / "CONTENTS" / "CLIPS001");
    EXPECT_EQ(source.reelNameForPath(xml), "REEL_B");
    const qb::Value d = source.descriptionOf(xml);
    EXPECT_EQ(text(d, kClipRootName), "AA0001");
    EXPECT_EQ(number(d, kClipFrameCount), 5);
    EXPECT_EQ(number(d, kClipGrouping), 9);
    EXPECT_EQ(number(d, kSourceCodecFourCC), fourCC("xdvd"));
    EXPECT_EQ(number(d, kAudioTrackCount), 2);
    const qb::Value& m = *d.find(kClipMetadata);
    EXPECT_EQ(text(m, "REEL"), "REEL_B");
    EXPECT_EQ(text(m, "TIMC"), "10:20:30:00");
    EXPECT_EQ(number(m, "TIMB"), 30);
    EXPECT_EQ(text(m, "CMDL"), "MakerY XF-1");
    EXPECT_EQ(text(m, "CMId"), "123456");
    // The text description is the clip's own, reached through the base.
    const QBMediaSource& base = source;
    const std::string described = base.description();
    EXPECT_TRUE(described.starts_with("\n\t  QBMediaSource: {\n}\n\t   sourceFileName: " + xml.string() + "\n"))
        << described;
    EXPECT_NE(described.find("\n\t     clipRootName: \"AA0001\"\n"), std::string::npos) << described;
    EXPECT_NE(described.find("\n\t          qtMovie: (NULL)\n"), std::string::npos) << described;

    ASSERT_TRUE(source.OpenQuickTimeFile(xml, nullptr));
    const MxfCardMovie& movie = *source.movie();
    EXPECT_EQ(movie.video.size(), 5u);
    for (const auto& s : movie.video) EXPECT_TRUE(s.notSync);
    ASSERT_EQ(movie.sound.size(), 2u);
    // Sound blocks land in the track the stream's number names.
    const fs::path first = xml.parent_path() / "AA000101.MXF";
    std::vector<long long> track2;
    for (const auto& p : qb::test::probePackets(first))
        if (p.stream == 2) track2.push_back(p.pos);
    ASSERT_FALSE(track2.empty());
    EXPECT_LT(movie.sound[1].front().offset - track2.front(), 32);
    EXPECT_GE(movie.sound[1].front().offset, track2.front());

    // A stray MXF file that is not a numbered segment: the clip cannot be described.
    fs::copy_file(first, xml.parent_path() / "STRAY.MXF");
    CanonMxfClipSource other;
    EXPECT_TRUE(other.descriptionOf(xml).isNull());
}

// Long-GOP video is started 60 frames ahead of the start frame; those frames carry
// completion 0 and the numbering still counts from 1.
TEST(CanonMxfClipSource, RunStartsSixtyFramesAhead) {
    qb::test::TempDir dir("canon");
    const fs::path xml = canonClip(dir.path, "AB0001", {66}, 1);
    ASSERT_FALSE(xml.empty());
    CanonMxfClipSource source;
    ASSERT_TRUE(source.OpenQuickTimeFile(xml, nullptr));
    const Seen seen = run(source, qb::Dictionary{{kInPointFrameNumber, 62}, {kOutPointFrameNumber, 64},
                                                 {kConvertAudio, 1}});
    ASSERT_FALSE(seen.frameNumbers.empty());
    EXPECT_EQ(seen.frameNumbers.front(), 3u);
    EXPECT_EQ(seen.frameNumbers.back(), 64u);
    for (std::size_t i = 0; i < seen.frameNumbers.size(); ++i)
        if (seen.frameNumbers[i] < 62) {
            EXPECT_EQ(seen.completions[i], 0u);
        }
    EXPECT_EQ(seen.completions.back(), 1000u);
    EXPECT_FALSE(seen.audioCounts.empty());
}

// Sound the card layout does not count (24-bit here) gives the clip no sound tracks: its
// blocks are dropped without ending the video, and a conversion asking for audio is told of
// none rather than failing silently.
TEST(CanonMxfClipSource, UncountedSoundLeavesTheVideoWholeAndGivesNoAudio) {
    qb::test::TempDir dir("canon");
    const fs::path xml = canonClip(dir.path, "AC0001", {3}, 2, "pcm_s24le");
    ASSERT_FALSE(xml.empty());
    CanonMxfClipSource source;
    ASSERT_TRUE(source.OpenQuickTimeFile(xml, nullptr));
    EXPECT_EQ(source.movie()->video.size(), 3u);
    EXPECT_TRUE(source.movie()->sound.empty());
    const Seen seen = run(source, qb::Dictionary{{kConvertAudio, 1}});
    EXPECT_EQ(seen.frameNumbers, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(seen.audio, (std::vector<PipeMessageTag>{kPipeInit, kPipeEndAudio, kPipeEnd}));
}

namespace {

// ffmpeg's own decode of frame `n` (display order) of `file` in BGRA.
std::vector<std::uint8_t> ffmpegFrame(const fs::path& file, int n) {
    const std::string out = qb::test::runCommand("ffmpeg -nostdin -v error -i " + qb::test::quoted(file) +
                                                 " -map 0:v -vf 'select=eq(n\\," + std::to_string(n) +
                                                 ")' -frames:v 1 -pix_fmt bgra -f rawvideo -");
    return {out.begin(), out.end()};
}

// Peak signal-to-noise ratio over the colour bytes of two BGRA pictures; 0 when they differ
// in size.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d, ++n;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace

// A grab is the picture ffmpeg decodes for the same frame of the same file (neighbouring
// frames of the test pattern differ by about 42 dB, so the bar is well above that): AVC-Intra frames
// alone, long-GOP MPEG-2 with B pictures from the intra pictures before them, in any segment.
TEST(MxfCardSource, FrameGrabsMatchFfmpegsDecode) {
    qb::test::TempDir dir("grab");
    P2Card card(dir.path);
    const P2Clip clip{"0001AB", 3, "", "", 0, 100};
    ASSERT_TRUE(card.essence(clip));
    PanasonicMxfSource p2;
    const fs::path p2Video = card.contents / "VIDEO" / "0001AB.MXF";
    for (int n : {0, 2}) {
        auto frame = p2.firstFrameOf(card.clip(clip), kBGRA, std::uint32_t(n));
        ASSERT_TRUE(frame) << n;
        EXPECT_EQ(frame->width(), 1280u);
        EXPECT_EQ(frame->height(), 720u);
        EXPECT_GT(psnr(frame->imageData(), ffmpegFrame(p2Video, n)), 60) << n;
    }
    EXPECT_FALSE(p2.firstFrameOf({}, kBGRA, 3));  // past the end

    const fs::path xml = canonClip(dir.path, "AD0001", {14, 10}, 0, "pcm_s16le",
                                 "-g 6 -bf 2 -colorspace bt709 -color_primaries bt709 -color_trc bt709");
    ASSERT_FALSE(xml.empty());
    CanonMxfClipSource canon;
    ASSERT_TRUE(canon.OpenQuickTimeFile(xml, nullptr));
    ASSERT_EQ(canon.movie()->video.size(), 24u);
    // The premise: pictures are stored out of display order.
    EXPECT_TRUE(std::any_of(canon.movie()->video.begin(), canon.movie()->video.end(),
                            [](const auto& s) { return s.displayOffset != 0; }));
    struct Case {
        int frame;
        const char* file;
        int inFile;
    };
    for (const Case& c : {Case{0, "AD000101.MXF", 0}, Case{7, "AD000101.MXF", 7}, Case{13, "AD000101.MXF", 13},
                          Case{17, "AD000102.MXF", 3}}) {
        auto frame = canon.firstFrameOf({}, kBGRA, std::uint32_t(c.frame));
        ASSERT_TRUE(frame) << c.frame;
        EXPECT_GT(psnr(frame->imageData(), ffmpegFrame(xml.parent_path() / c.file, c.inFile)), 60) << c.frame;
    }
    auto uyvy = canon.firstFrameOf({}, k2vuy, 1);
    ASSERT_TRUE(uyvy);
    EXPECT_EQ(uyvy->imageData().size(), 1920u * 1080u * 2u);
    const auto thumbnail = canon.thumbnailForFrame(10);
    ASSERT_TRUE(thumbnail);
    EXPECT_GT(thumbnail->width, 0u);
}

// A clip file that is a FIFO (an alarm breaks a hung open here) or far larger than any clip
// file is refused without being read.
TEST(PanasonicMxfSource, ClipFilesAreSmallRegularFiles) {
    qb::test::TempDir dir("p2files");
    P2Card card(dir.path);
    const fs::path big = card.clip({"0001AB"});
    ASSERT_EQ(number(PanasonicMxfSource().mutableDescriptionFor(big, std::string()), kClipFrameCount), 3);
    std::ofstream(big, std::ios::app) << "<!--" << std::string(5u << 20, ' ') << "-->\n";
    EXPECT_EQ(number(PanasonicMxfSource().mutableDescriptionFor(big, std::string()), kClipFrameCount), -1);
    const fs::path fifo = card.contents / "CLIP" / "0002AB.XML";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    qb::test::HangBreaker breaker;
    EXPECT_EQ(number(PanasonicMxfSource().mutableDescriptionFor(fifo, std::string()), kClipFrameCount), -1);
}

// The clip file's codec text names the picture height; a hostile one claims what no card
// records. The size is the essence's; without essence the claim is not taken, and a grab is
// never made at it.
TEST(PanasonicMxfSource, ThePictureSizeIsTheEssencesNotTheClipFilesClaim) {
    qb::test::TempDir dir("p2size");
    P2Card card(dir.path);
    P2Clip clip{"0001AB", 3, "", "", 0, 100};
    clip.codec = "AVC-I_1000000/59.94p";
    const fs::path file = card.clip(clip);
    {
        PanasonicMxfSource source;
        const qb::Value d = source.mutableDescriptionFor(file, std::string());
        EXPECT_EQ(number(d, kClipFrameCount), 3);
        EXPECT_EQ(d.find(kRDCFrameHeight), nullptr);
        EXPECT_EQ(d.find(kRDCFrameWidth), nullptr);
    }
    ASSERT_TRUE(card.essence(clip));
    PanasonicMxfSource source;
    const qb::Value d = source.mutableDescriptionFor(file, std::string());
    EXPECT_EQ(number(d, kRDCFrameHeight), 720);
    EXPECT_EQ(number(d, kRDCFrameWidth), 1280);
    const auto frame = source.firstFrameOf(file, kBGRA, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 1280u);
    EXPECT_EQ(frame->height(), 720u);
}

// Without essence the height is read from the codec text's seventh character on; a text with
// no number there (the DVCPRO HD cards) counts as 720 lines.
TEST(PanasonicMxfSource, TheCodecTextGivesTheHeightFromItsSeventhCharacter) {
    qb::test::TempDir dir("p2codec");
    P2Card card(dir.path);
    struct Case {
        const char* codec;
        int avcClass;
        long long width, height, trackWidth;
    };
    for (const Case& c : {Case{"AVC-I_1080/59.94i", 100, 1920, 1080, 1920}, Case{"AVC-I_1080/59.94i", 50, 1440, 1080, 1920},
                          Case{"DVCPRO_HD_1080", 100, 1280, 720, 1280}, Case{"AVC-I", 50, 960, 720, 1280},
                          Case{"AVC-I_720/50p", 100, 1280, 720, 1280}}) {
        SCOPED_TRACE(c.codec);
        P2Clip clip{"0002CD", 3, "", "", 0, c.avcClass};
        clip.codec = c.codec;
        const qb::Value d = PanasonicMxfSource().mutableDescriptionFor(card.clip(clip), std::string());
        EXPECT_EQ(number(d, kRDCFrameWidth), c.width);
        EXPECT_EQ(number(d, kRDCFrameHeight), c.height);
        EXPECT_EQ(number(d, kTrackWidth), c.trackWidth);
    }
}

namespace {

// The hash column of ffmpeg's framemd5 of the first video stream (the time bases differ).
std::string videoHashes(const std::string& input) {
    std::istringstream in(qb::test::runCommand("ffmpeg -nostdin -v error " + input + " -map 0:v:0 -f framemd5 -"));
    std::string hashes;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') hashes += line.substr(line.rfind(',') + 1) + "\n";
    return hashes;
}

std::string soundHash(const std::string& input, int track) {
    return qb::test::runCommand("ffmpeg -nostdin -v error " + input + " -map 0:a:" + std::to_string(track) +
                                " -f md5 -");
}

// ffmpeg reading a reference movie follows its alias data references.
std::string referenceInput(const fs::path& movie) {
    return "-enable_drefs 1 -use_absolute_path 1 -i " + qb::test::quoted(movie);
}

void save(const fs::path& file, const qb::Data& data) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

}  // namespace

// The reference movie refers into the card's files: ffmpeg, following its data references,
// decodes the same pictures and sound as from the MXF files themselves.
TEST(MxfCardSource, ReferenceMoviesPlayTheCardsEssenceInFfmpeg) {
    qb::test::TempDir dir("refmovie");
    const fs::path xml = canonClip(dir.path, "AE0001", {14}, 1, "pcm_s16le", "-g 6 -bf 2");
    ASSERT_FALSE(xml.empty());
    CanonMxfClipSource canon;
    EXPECT_FALSE(canon.referenceMovieData());
    ASSERT_TRUE(canon.OpenQuickTimeFile(xml, nullptr));
    const auto canonData = canon.referenceMovieData();
    ASSERT_TRUE(canonData);
    save(dir.path / "canon.mov", *canonData);
    const std::string mxf = "-i " + qb::test::quoted(xml.parent_path() / "AE000101.MXF");
    const std::string theirs = videoHashes(mxf);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(videoHashes(referenceInput(dir.path / "canon.mov")), theirs);
    ASSERT_TRUE(soundHash(mxf, 0).starts_with("MD5="));
    EXPECT_EQ(soundHash(referenceInput(dir.path / "canon.mov"), 0), soundHash(mxf, 0));

    P2Card card(dir.path);
    const P2Clip clip{"0002AB", 4, "", "", 2, 50};
    ASSERT_TRUE(card.essence(clip));
    PanasonicMxfSource p2;
    ASSERT_TRUE(p2.OpenQuickTimeFile(card.clip(clip), nullptr));
    const auto p2Data = p2.referenceMovieData();
    ASSERT_TRUE(p2Data);
    save(dir.path / "p2.mov", *p2Data);
    const std::string p2Theirs = videoHashes("-i " + qb::test::quoted(card.contents / "VIDEO" / "0002AB.MXF"));
    ASSERT_FALSE(p2Theirs.empty());
    EXPECT_EQ(videoHashes(referenceInput(dir.path / "p2.mov")), p2Theirs);
    for (int track : {0, 1}) {
        char name[32];
        std::snprintf(name, sizeof name, "0002AB%02d.MXF", track);
        ASSERT_TRUE(soundHash("-i " + qb::test::quoted(card.contents / "AUDIO" / name), 0).starts_with("MD5="));
        EXPECT_EQ(soundHash(referenceInput(dir.path / "p2.mov"), track),
                  soundHash("-i " + qb::test::quoted(card.contents / "AUDIO" / name), 0))
            << track;
    }
}

// A fresh source adopts a reference movie made earlier as the same movie, spanned segments
// and sound tracks included; data that is not a whole reference movie is refused.
TEST(MxfCardSource, AdoptsItsReferenceMovieAndRefusesDamagedOnes) {
    qb::test::TempDir dir("refmovie");
    const fs::path xml = canonClip(dir.path, "AF0001", {4, 3}, 2, "pcm_s16le",
                                 "-g 3 -bf 1 -colorspace bt709 -color_primaries bt709 -color_trc bt709");
    ASSERT_FALSE(xml.empty());
    CanonMxfClipSource made;
    ASSERT_TRUE(made.OpenQuickTimeFile(xml, nullptr));
    const qb::Data data = *made.referenceMovieData();

    CanonMxfClipSource adopted;
    ASSERT_TRUE(adopted.setQuickTimeMovie(data, xml));
    const MxfCardMovie& a = *made.movie();
    const MxfCardMovie& b = *adopted.movie();
    EXPECT_EQ(b.files, a.files);
    EXPECT_EQ(b.videoFourCC, a.videoFourCC);
    EXPECT_EQ(std::tie(b.timeScale, b.frameDuration, b.width, b.height, b.trackWidth, b.fields, b.fieldDetail),
              std::tie(a.timeScale, a.frameDuration, a.width, a.height, a.trackWidth, a.fields, a.fieldDetail));
    ASSERT_EQ(b.video.size(), a.video.size());
    for (std::size_t i = 0; i < a.video.size(); ++i) {
        const auto& x = a.video[i];
        const auto& y = b.video[i];
        EXPECT_EQ(std::tie(y.file, y.offset, y.size, y.displayOffset, y.notSync),
                  std::tie(x.file, x.offset, x.size, x.displayOffset, x.notSync))
            << i;
    }
    ASSERT_EQ(b.sound.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        ASSERT_EQ(b.sound[t].size(), a.sound[t].size()) << t;
        for (std::size_t i = 0; i < a.sound[t].size(); ++i)
            EXPECT_EQ(std::tie(b.sound[t][i].file, b.sound[t][i].offset, b.sound[t][i].samples),
                      std::tie(a.sound[t][i].file, a.sound[t][i].offset, a.sound[t][i].samples));
    }
    EXPECT_EQ(b.soundRate, 48000.0);
    auto frame = adopted.firstFrameOf({}, kBGRA, 5);
    ASSERT_TRUE(frame);
    EXPECT_GT(psnr(frame->imageData(), ffmpegFrame(xml.parent_path() / "AF000102.MXF", 1)), 60);

    // Every cut of the data, and counts raised past what their atoms hold.
    for (std::size_t cut = 0; cut < data.size(); cut += 13) {
        CanonMxfClipSource damaged;
        EXPECT_FALSE(damaged.setQuickTimeMovie(qb::Data(data.begin(), data.begin() + std::ptrdiff_t(cut)), xml)) << cut;
        EXPECT_FALSE(damaged.movie());
    }
    for (const char* table : {"stsz", "co64", "stsc", "ctts", "dref", "stsd"}) {
        qb::Data raised = data;
        const auto at = std::search(raised.begin(), raised.end(), table, table + 4) - raised.begin();
        ASSERT_LT(std::size_t(at), raised.size()) << table;
        // The count follows version and flags; the sample size table has its sample size first.
        const std::size_t count = std::size_t(at) + 8 + (std::string(table) == "stsz" ? 4 : 0);
        raised[count] = 0x7F;
        CanonMxfClipSource damaged;
        EXPECT_FALSE(damaged.setQuickTimeMovie(raised, xml)) << table;
    }
}
