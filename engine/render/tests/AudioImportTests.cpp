// Audio import and the audio renderer against ffmpeg: movies with known audio are made at test
// time, and every chunk we read is compared with ffmpeg's own decoding of the same file.

#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerImporterAudibleDefaultQuickTimeSupport.h"
#include "engine/render/QBMediaPlayerImporterAudibleLPCM.h"
#include "engine/render/QBMediaPlayerImporterAudibleManager.h"
#include "engine/render/QBMediaPlayerRendererAudible.h"
#include "engine/render/testing/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pipelinetest;
using Enums = QBMediaPlayerEnums;
using Subsection = QBMediaPlayerPlayListRenderInfoAudibleNode::Subsection;
using Samples = std::vector<int16_t>;

namespace {

// A movie made at test time with ffmpeg, and ffmpeg's own decoding of it (interleaved 16-bit
// samples at 48000 Hz). Each is made on first use: ffmpeg's work is the slow part.
struct Source {
    std::string path;
    Samples ref;
};

struct Fixtures {
    ScratchDir dir;
    std::map<std::string, Source> made;

    // Two different tones left and right, loud enough that doubling them saturates.
    static std::string Tones(const char* rate, const char* seconds)
    {
        return std::string("aevalsrc=0.9*sin(2*PI*440*t)|0.5*sin(2*PI*659*t+1):s=") + rate + ":d=" + seconds;
    }
    const Source& Get(const std::string& name)
    {
        auto it = made.find(name);
        if (it != made.end()) return it->second;
        std::string lavfi, channels = "2";
        std::vector<std::string> codec{"-c:a", "pcm_s16le"};
        if (name == "long.mov") lavfi = Tones("48000", "12");
        if (name == "short.mov") lavfi = Tones("48000", "1");
        if (name == "rate44.mov") lavfi = Tones("44100", "1");
        if (name == "mono.mov") lavfi = "aevalsrc=0.7*sin(2*PI*330*t):s=48000:d=1", channels = "1";
        if (name == "tones.mp4") lavfi = Tones("48000", "2"), codec = {"-c:a", "aac", "-b:a", "192k"};
        Source src;
        src.path = (dir.path() / name).string();
        std::vector<std::string> args{"-y", "-f", "lavfi", "-i", lavfi};
        std::string map = "0:a:0";
        if (name == "video.mov") {
            // A picture track first, then two audio tracks: the second is read.
            args = {"-y", "-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-f", "lavfi", "-i", Tones("48000", "1"),
                    "-f", "lavfi", "-i", "aevalsrc=0.3*sin(2*PI*1000*t)|0.6*sin(2*PI*150*t):s=48000:d=1",
                    "-map", "0", "-map", "1", "-map", "2", "-c:v", "mjpeg"};
            map = "0:a:1";
        }
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(src.path);
        const std::string raw = src.path + ".raw";
        EXPECT_TRUE(ffmpeg(args)) << name;
        EXPECT_TRUE(ffmpeg({"-y", "-i", src.path, "-map", map, "-f", "s16le", "-ac", channels, "-ar", "48000", raw}))
            << name;
        const Bytes b = readFile(raw);
        src.ref.resize(b.size() / 2);
        std::memcpy(src.ref.data(), b.data(), src.ref.size() * 2);
        return made.emplace(name, std::move(src)).first->second;
    }
};

Fixtures& fixtures()
{
    static Fixtures f;
    return f;
}

const Source& source(const std::string& name) { return fixtures().Get(name); }

#define NEED_FIXTURES()                                                       \
    do {                                                                      \
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";         \
    } while (0)

Subsection Request(const std::string& file, unsigned first, unsigned frames, unsigned channels = 2,
                   unsigned rate = 48000)
{
    Subsection s;
    s.fileName = file;
    s.entryGUID = QBMediaPlayerCrossPlatformGUID();
    s.sourceStartFrame = first;
    s.frameCount = frames;
    s.sampleRate = rate;
    s.outputBitDepth = Enums::BitDepth16;
    s.outputByteOrder = Enums::EndianLittle;
    s.outputChannelCount = channels;
    return s;
}

Samples SamplesOf(QBMediaPlayerAudioChunk& chunk)
{
    unsigned frames = 0, channels = 0;
    chunk.GetNumFrames(&frames);
    chunk.GetNumChannels(&channels);
    const auto* p = static_cast<const int16_t*>(chunk.Buffer());
    return Samples(p, p + std::size_t(frames) * channels);
}

Samples Slice(const Samples& ref, unsigned first, unsigned frames, unsigned channels = 2)
{
    Samples out(std::size_t(frames) * channels, 0);
    const std::size_t from = std::size_t(first) * channels;
    if (from < ref.size()) std::copy_n(ref.begin() + from, std::min(out.size(), ref.size() - from), out.begin());
    return out;
}

int WorstDifference(const Samples& a, const Samples& b)
{
    if (a.size() != b.size()) return 1 << 20;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

}  // namespace

TEST(AudioImportPlatform, RequestsMatchFfmpegsDecodingWhereverTheyJump)
{
    NEED_FIXTURES();
        QBMediaPlayerImporterAudibleDefaultQuickTimeSupport importer(nullptr);
    Subsection s = Request(source("long.mov").path, 0, 1600);
    const QBMediaPlayerCrossPlatformGUID guid = s.entryGUID;
    // In order: from the start, straight on, far ahead (repositioned), back inside the cache,
    // one unbuffered read far away, then buffered right after the cache: the extraction must
    // not go on from where the unbuffered read left it.
    struct Step {
        unsigned first, frames;
        bool unbuffered;
    } steps[] = {{0, 1600, false},      {1600, 1600, false},      {300000, 1601, false}, {2000, 800, false},
                 {480000, 1600, true},  {240000, 1600, false},    {241600, 1600, false}, {100, 5, true},
                 {12 * 48000 - 1600, 1600, false}};
    for (const Step& step : steps) {
        s.sourceStartFrame = step.first;
        s.frameCount = step.frames;
        s.entryGUID = guid;
        QBMediaPlayerAudioChunk chunk;
        const unsigned status = step.unbuffered ? importer.GetAudioChunkSyncUnbuffered(&s, &chunk)
                                                : importer.GetAudioChunkSync(&s, &chunk);
        ASSERT_EQ(status, 0u) << step.first;
        EXPECT_EQ(SamplesOf(chunk), Slice(source("long.mov").ref, step.first, step.frames)) << "frames from " << step.first;
    }
    EXPECT_EQ(importer.NumOpenSources(), 1u);
}

TEST(AudioImportPlatform, TheTracksEndBoundsTheRange)
{
    NEED_FIXTURES();
        QBMediaPlayerImporterAudibleDefaultQuickTimeSupport importer(nullptr);
    for (bool unbuffered : {false, true}) {
        // One frame past the end: the frames that exist are read, the last one stays silent.
        Subsection s = Request(source("short.mov").path, 47000, 1001);
        QBMediaPlayerAudioChunk chunk;
        ASSERT_EQ(unbuffered ? importer.GetAudioChunkSyncUnbuffered(&s, &chunk) : importer.GetAudioChunkSync(&s, &chunk),
                  0u);
        EXPECT_EQ(SamplesOf(chunk), Slice(source("short.mov").ref, 47000, 1001));
        EXPECT_NE(SamplesOf(chunk)[0], 0);
        // A range wholly beyond the end is refused, silent.
        s = Request(source("short.mov").path, 48000, 10);
        EXPECT_EQ(importer.GetAudioChunkSync(&s, &chunk), 2u);
        EXPECT_EQ(SamplesOf(chunk), Samples(20, 0));
    }
}

TEST(AudioImportPlatform, ConvertsRateAndDecodesCompressedAudio)
{
    NEED_FIXTURES();
        QBMediaPlayerImporterAudibleDefaultQuickTimeSupport importer(nullptr);
    // The second audio track of a movie with a picture track.
    Subsection second = Request(source("video.mov").path, 12000, 1600);
    second.trackIndex = 1;
    QBMediaPlayerAudioChunk secondChunk;
    ASSERT_EQ(importer.GetAudioChunkSync(&second, &secondChunk), 0u);
    EXPECT_EQ(SamplesOf(secondChunk), Slice(source("video.mov").ref, 12000, 1600));

    // 44100 Hz asked at 48000 Hz: one second is 48000 frames, resampled as ffmpeg resamples.
    Subsection s = Request(source("rate44.mov").path, 0, 48000);
    QBMediaPlayerAudioChunk chunk;
    ASSERT_EQ(importer.GetAudioChunkSync(&s, &chunk), 0u);
    EXPECT_LE(WorstDifference(SamplesOf(chunk), Slice(source("rate44.mov").ref, 0, 48000)), 2);
    s = Request(source("rate44.mov").path, 48000, 10);
    EXPECT_EQ(importer.GetAudioChunkSync(&s, &chunk), 2u);

    // AAC in MP4, read on in small requests as playback does.
    s = Request(source("tones.mp4").path, 0, 1600);
    for (unsigned first = 0; first < 48000; first += 1600) {
        s.sourceStartFrame = first;
        ASSERT_EQ(importer.GetAudioChunkSync(&s, &chunk), 0u);
        ASSERT_EQ(SamplesOf(chunk), Slice(source("tones.mp4").ref, first, 1600)) << first;
    }
    // Repositioned into the middle: decoded from a little earlier, so the frame is in place and
    // whole; the decoder's float state differs from a run from the start by a rounding step.
    s.sourceStartFrame = 50000;
    ASSERT_EQ(importer.GetAudioChunkSyncUnbuffered(&s, &chunk), 0u);
    EXPECT_LE(WorstDifference(SamplesOf(chunk), Slice(source("tones.mp4").ref, 50000, 1600)), 2);
}

TEST(AudioImportPlatform, RefusesRequestsAndNamesItCannotServe)
{
    NEED_FIXTURES();
    QBMediaPlayerImporterAudibleDefaultQuickTimeSupport importer(nullptr);
    QBMediaPlayerAudioChunk chunk;
    Subsection mono = Request(source("long.mov").path, 0, 100, 1);
    EXPECT_EQ(importer.GetAudioChunkSync(&mono, &chunk), 2u);
    Subsection big = Request(source("long.mov").path, 0, 100);
    big.outputByteOrder = Enums::EndianBig;
    EXPECT_EQ(importer.GetAudioChunkSync(&big, &chunk), 2u);
    EXPECT_EQ(importer.GetAudioChunkSync(nullptr, &chunk), 2u);
    // Names that libavformat would take for protocols are never opened.
    for (const char* name : {"pipe:0", "http://127.0.0.1:9/a.mov", "subfile,,start,0,end,0,,:/etc/passwd"}) {
        Subsection s = Request(name, 0, 100);
        EXPECT_EQ(importer.GetAudioChunkSync(&s, &chunk), 5u) << name;
        EXPECT_EQ(importer.GetAudioChunkSyncUnbuffered(&s, &chunk), 5u) << name;
    }
    Subsection missing = Request((fixtures().dir.path() / "missing.mov").string(), 0, 100);
    EXPECT_EQ(importer.GetAudioChunkSync(&missing, &chunk), 5u);
    EXPECT_EQ(importer.NumOpenSources(), 0u);
}

TEST(AudioImportPlatform, SourcesCloseAfterTwiceTheTrackCountOfOtherRequests)
{
    NEED_FIXTURES();
        QBMediaPlayerImporterAudibleDefaultQuickTimeSupport importer(nullptr);
    importer.SetNumAudibleTracksInPlayList(2);
    Subsection a = Request(source("short.mov").path, 0, 100), b = Request(source("long.mov").path, 0, 100), c = Request(source("rate44.mov").path, 0, 100);
    QBMediaPlayerAudioChunk chunk;
    for (int round = 0; round < 3; ++round)
        for (Subsection* s : {&a, &b, &c}) ASSERT_EQ(importer.GetAudioChunkSync(s, &chunk), 0u);
    EXPECT_EQ(importer.NumOpenSources(), 3u) << "alternating among three keeps all open";
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(importer.GetAudioChunkSync(&b, &chunk), 0u);
        ASSERT_EQ(importer.GetAudioChunkSync(&c, &chunk), 0u);
    }
    EXPECT_EQ(importer.NumOpenSources(), 2u) << "four requests for others close the first";
    // The same identifier on another file is another source, never the first file's audio.
    Subsection other = Request(source("rate44.mov").path, 0, 100);
    other.entryGUID = a.entryGUID;
    ASSERT_EQ(importer.GetAudioChunkSync(&other, &chunk), 0u);
    EXPECT_LE(WorstDifference(SamplesOf(chunk), Slice(source("rate44.mov").ref, 0, 100)), 2);
}

TEST(AudioImportManager, FallsBackToThePCMImporterAndReportsWhatItCannotRead)
{
    NEED_FIXTURES();
        QBMediaPlayerImporterAudibleManager manager(nullptr);
    // Mono is refused by the platform importer; the PCM importer reads it as it stands.
    Subsection mono = Request(source("mono.mov").path, 4800, 1600, 1);
    mono.dataFormat = 0x736F7774u;  // 'sowt'
    auto chunk = std::make_unique<QBMediaPlayerAudioChunk>();
    ASSERT_EQ(manager.GetAudioChunkSync(&mono, chunk.get(), false), 0u);
    EXPECT_EQ(SamplesOf(*chunk), Slice(source("mono.mov").ref, 4800, 1600, 1));

    // A format that differs from the file's is not read, and says so: the renderer then
    // leaves the span silent instead of taking the chunk's old contents.
    Subsection wrongRate = Request(source("mono.mov").path, 0, 1600, 1, 44100);
    wrongRate.dataFormat = 0x736F7774u;
    EXPECT_EQ(manager.GetAudioChunkSync(&wrongRate, chunk.get(), false), 7u);
    Subsection pipe = Request("pipe:0", 0, 100);
    EXPECT_NE(manager.GetAudioChunkSync(&pipe, chunk.get(), true), 0u);
    EXPECT_EQ(manager.GetAudioChunkSync(nullptr, chunk.get(), false), 2u);
    EXPECT_TRUE(QBMediaPlayerImporterAudibleManager::SupportsDataFormat(0x12345678u));
    EXPECT_EQ(manager.CloseAllFiles(), 0u);
}

TEST(AudioImportPCM, ReadsExactFormatsAndClosesFilesLeftUnused)
{
    NEED_FIXTURES();
    QBMediaPlayerImporterAudibleLPCM importer(nullptr);
    importer.SetNumAudibleTracksInPlayList(3);
    Subsection a = Request(source("short.mov").path, 100, 800), b = Request(source("long.mov").path, 0, 800),
               c = Request(source("mono.mov").path, 0, 800, 1);
    QBMediaPlayerAudioChunk chunk;
    ASSERT_EQ(importer.GetAudioChunkSync(&a, &chunk), 0u);
    EXPECT_EQ(SamplesOf(chunk), Slice(source("short.mov").ref, 100, 800));
    // With three audible tracks a file is closed on the sixth read of others after its last.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(importer.GetAudioChunkSync(i % 2 ? &c : &b, &chunk), 0u);
    EXPECT_EQ(importer.NumOpenFiles(), 3u);
    ASSERT_EQ(importer.GetAudioChunkSync(&b, &chunk), 0u);
    EXPECT_EQ(importer.NumOpenFiles(), 2u);
    // Another byte order than the file's: not read, and said so.
    Subsection swapped = b;
    swapped.outputByteOrder = Enums::EndianBig;
    EXPECT_EQ(importer.GetAudioChunkSync(&swapped, &chunk), 7u);
    EXPECT_EQ(importer.CloseAllFiles(), 0u);
    EXPECT_EQ(importer.NumOpenFiles(), 0u);
}

// ---- The audio renderer ----

namespace {

// A playlist whose frames' audio description the test writes: the renderer's own work (copy,
// mix, placement, gains) is what is checked, not the playlist's timing.
class ScriptedPlayList : public QBMediaPlayerPlayList {
public:
    std::function<void(QBMediaPlayerPlayListRenderInfoAudible*)> script;
    unsigned frameLength = 1600;

    unsigned GetType() const override { return PlayListStandard; }
    unsigned GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(unsigned,
                                                                      QBMediaPlayerPlayListRenderInfoAudible* info) override
    {
        info->SetAudioFrameCount(frameLength);
        if (script) script(info);
        return 0;
    }
};

void AddNode(QBMediaPlayerPlayListRenderInfoAudible* info, std::vector<Subsection> subsections, double gainStart = 1.0,
             double gainEnd = 1.0)
{
    auto* node = new QBMediaPlayerPlayListRenderInfoAudibleNode;
    node->subsections = std::move(subsections);
    node->gainStart = gainStart;
    node->gainEnd = gainEnd;
    ASSERT_EQ(info->PushBackRenderInfoAudibleNode(&node, true), 0u);
}

Subsection Span(const std::string& file, unsigned first, unsigned frames, double gain = 1.0)
{
    Subsection s;
    s.fileName = file;
    s.entryGUID = QBMediaPlayerCrossPlatformGUID::NULLGUID;
    s.sourceStartFrame = first;
    s.frameCount = frames;
    s.sampleRate = 48000;
    s.gain = gain;
    return s;
}

int16_t Saturate(long v) { return int16_t(std::clamp(v, -32768L, 32767L)); }

struct RendererFixture : ::testing::Test {
    ScriptedPlayList playlist;
    QBMediaPlayerRendererAudible renderer;

    void SetUp() override
    {
        ASSERT_EQ(QBMediaPlayerPlayList::Init(&playlist, 320, 240, 1001, 30000, 48000, 1.0), 0u);
        ASSERT_TRUE(renderer.IsValid());
        ASSERT_EQ(renderer.SetPlayList(&playlist), 0u);
    }
    Samples Render(unsigned frame = 0, unsigned* status = nullptr)
    {
        QBMediaPlayerAudioChunk* chunk = nullptr;
        const unsigned s = renderer.GetAudioChunkSync(frame, &chunk, false);
        if (status) *status = s;
        if (!status) {
            EXPECT_EQ(s, 0u);
        }
        if (!chunk) return {};
        Samples out = SamplesOf(*chunk);
        renderer.ReleaseAudioChunk(chunk);
        return out;
    }
};

}  // namespace

TEST_F(RendererFixture, SilenceCopyAndCutsWithinAFrame)
{
    NEED_FIXTURES();
    const Samples& ref = source("long.mov").ref;
    const std::string file = source("long.mov").path;
    // Only silence: a silent chunk of the frame's length.
    playlist.script = [](auto* info) { AddNode(info, {Span("", 0, 1600)}); };
    EXPECT_EQ(Render(), Samples(3200, 0));

    // Silence, then a file at unity gain: copied at its place in the frame.
    playlist.script = [&](auto* info) { AddNode(info, {Span("", 0, 600), Span(file, 9000, 1000)}); };
    Samples expected(3200, 0);
    std::copy_n(ref.begin() + 9000 * 2, 2000, expected.begin() + 1200);
    EXPECT_EQ(Render(), expected);

    // A cut between two places of the file at half gain: each half lands in its own span.
    playlist.script = [&](auto* info) { AddNode(info, {Span(file, 0, 800, 0.5), Span(file, 48000, 800, 0.5)}); };
    const Samples mixed = Render();
    ASSERT_EQ(mixed.size(), 3200u);
    for (unsigned i = 0; i < 1600; ++i) {
        const unsigned from = i < 800 ? i : 48000 + (i - 800);
        for (unsigned c = 0; c < 2; ++c)
            ASSERT_NEAR(mixed[2 * i + c], ref[2 * from + c] * 0.5, 1.0) << "frame " << i;
    }
    EXPECT_EQ(renderer.NumTrackedAudioChunks(), 2u);
}

TEST_F(RendererFixture, OverlappingTracksMixWithSaturation)
{
    NEED_FIXTURES();
    const Samples& ref = source("long.mov").ref;
    const std::string file = source("long.mov").path;
    // The first track is copied, the second mixed over it; the loud left tone clips.
    playlist.script = [&](auto* info) {
        AddNode(info, {Span(file, 1000, 1600)});
        AddNode(info, {Span(file, 1000, 1600)});
    };
    const Samples twice = Render();
    ASSERT_EQ(twice.size(), 3200u);
    bool clipped = false;
    for (std::size_t i = 0; i < twice.size(); ++i) {
        ASSERT_EQ(twice[i], Saturate(2L * ref[2000 + i])) << i;
        clipped |= twice[i] == 32767;
    }
    EXPECT_TRUE(clipped);

    // A gain far beyond the sample range saturates with the sample's sign.
    playlist.script = [&](auto* info) {
        AddNode(info, {Span("", 0, 1600)});
        AddNode(info, {Span(file, 1000, 1600, 1e12)});
    };
    const Samples loud = Render();
    for (std::size_t i = 0; i < loud.size(); ++i) {
        const int16_t s = ref[2000 + i];
        ASSERT_EQ(loud[i], s > 0 ? 32767 : s < 0 ? -32768 : 0) << i;
    }

    // A gain of 0.9999999995 is unity: a plain copy.
    playlist.script = [&](auto* info) { AddNode(info, {Span(file, 1000, 1600, 0.9999999995)}); };
    EXPECT_EQ(Render(), Slice(ref, 1000, 1600));
}

TEST_F(RendererFixture, SpansInAnotherFormatOrDepthStaySilent)
{
    NEED_FIXTURES();
    const std::string file = source("long.mov").path;
    // Audio delivered at another rate than the playlist's is not copied in as if it were.
    playlist.script = [&](auto* info) {
        Subsection s = Span(file, 0, 1600);
        s.sampleRate = 44100;
        AddNode(info, {s});
    };
    EXPECT_EQ(Render(), Samples(3200, 0));
    // A file that cannot be read, and 8-bit output with a gain: silence.
    playlist.script = [&](auto* info) { AddNode(info, {Span("pipe:0", 0, 1600)}); };
    EXPECT_EQ(Render(), Samples(3200, 0));
    EXPECT_EQ(renderer.SetBitDepth(Enums::BitDepth(7)), 2u) << "no sample size for this depth";
    ASSERT_EQ(renderer.SetBitDepth(Enums::BitDepth8), 0u);
    playlist.script = [&](auto* info) { AddNode(info, {Span(file, 0, 1600, 0.5)}); };
    QBMediaPlayerAudioChunk* chunk = nullptr;
    ASSERT_EQ(renderer.GetAudioChunkSync(0, &chunk, false), 0u);
    long long bytes = 0;
    chunk->GetActualSizeOfContainedAudio(&bytes);
    EXPECT_EQ(bytes, 3200);
    renderer.ReleaseAudioChunk(chunk);
}

TEST_F(RendererFixture, BadRequests)
{
    QBMediaPlayerAudioChunk* chunk = nullptr;
    QBMediaPlayerAudioChunk other;
    QBMediaPlayerAudioChunk* set = &other;
    EXPECT_EQ(renderer.GetAudioChunkSync(0, nullptr, false), 2u);
    EXPECT_EQ(renderer.GetAudioChunkSync(0, &set, false), 2u);
    ASSERT_EQ(renderer.RemovePlayList(), 0u);
    EXPECT_EQ(renderer.GetAudioChunkSync(0, &chunk, false), 5u);
    EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(renderer.SetEndian(Enums::EndianNone), 2u);
    EXPECT_EQ(renderer.SetNumChannels(0), 2u);
}
