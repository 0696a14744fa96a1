// The movie source: recognition and reel names, the clip description of a camera movie, and
// the frames and audio it sends into a pipe for a range.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "libs/movieio/MovieReader64.h"
#include "libs/runtime/Barrier.h"
#include "libs/runtime/audioFrame.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "libs/common/ConversionParameterKeys.h"

namespace {

using namespace qb::runtime;
using namespace qb::transcode;
using qb::runtime::test::TestProc;
using qb::sources::MovieSource;
namespace fs = std::filesystem;

struct SentFrame {
    std::uint32_t number, completion;
    std::int64_t displayTime;
    std::size_t size;
};
struct Sent {
    std::vector<PipeMessageTag> video, audio;
    std::vector<SentFrame> frames;
    std::vector<std::vector<std::uint8_t>> audioBlocks;
    std::vector<std::uint32_t> audioCounts;
    qb::Value videoInit;
};

// Runs a source with init and start, and the stop once the video has ended: a source that
// never ends its streams never gets the stop.
Sent runSource(qb::sources::QBMediaSource& source, const qb::Value& parameters) {
    PipeChannel command, video, audio;
    source.setParameters(parameters, command.reader(), video.writer(), audio.writer());
    Sent sent;
    std::atomic<bool> videoEnded{false};
    TestProc commander([&](TestProc& self) {
        command.writer().write(PipeMessage::make(kPipeInit), self);
        command.writer().write(PipeMessage::make(kPipeFrame), self);
        // A source that cannot start waits for the stop: it comes after a generous while.
        for (int waited = 0; !videoEnded && waited < 60000; ++waited) self.yieldUntil(0.001);
        command.writer().write(PipeMessage::make(kPipeEnd), self);
    });
    TestProc videoReader([&](TestProc& self) {
        for (;;) {
            PipeMessagePtr m = video.reader().read(self);
            sent.video.push_back(m->messageTag());
            if (m->messageTag() == kPipeInit)
                if (const qb::Value* init = m->payload().get<qb::Value>()) sent.videoInit = *init;
            if (videoFrame* f = m->payload().get<videoFrame>())
                sent.frames.push_back({f->getFrameNumber(), f->completed(), f->displayTime(), std::size_t(f->dataSize())});
            if (m->messageTag() == kPipeEndVideo) videoEnded = true;
            if (m->messageTag() == kPipeEnd) return;
        }
    });
    TestProc audioReader([&](TestProc& self) {
        for (;;) {
            PipeMessagePtr m = audio.reader().read(self);
            sent.audio.push_back(m->messageTag());
            if (audioFrame* a = m->payload().get<audioFrame>()) {
                if (const auto* d = a->getAudioData()) sent.audioBlocks.push_back(*d);
                sent.audioCounts.push_back(a->numberOfSamples());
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
    return sent;
}

class MovieSourceTest : public ::testing::Test {
protected:
    qbtest::ScratchDir dir;
};

TEST_F(MovieSourceTest, RecognisesMovieFoldersButNotCameraFoldersThemselves) {
    MovieSource s;
    EXPECT_EQ(s.checkDirectory("clip.mov"), fs::path("clip.mov"));
    EXPECT_EQ(s.checkDirectory("CLIP.MP4"), fs::path("CLIP.MP4"));
    EXPECT_FALSE(s.checkDirectory("clip.m4v"));

    const fs::path dcim = dir.file("DCIM"), camera = dcim / "100ZORVI";
    fs::create_directories(camera);
    std::ofstream(camera / "ZORV0001.JPG") << "x";
    EXPECT_FALSE(s.checkDirectory(dcim)) << "only stills";
    EXPECT_FALSE(s.checkDirectory(camera)) << "a camera folder is the caller's";
    std::ofstream(camera / "ZORV0001.MP4") << "x";
    EXPECT_EQ(s.checkDirectory(dcim), dcim);

    const fs::path plain = dir.file("plain");
    fs::create_directories(plain / "sub");
    EXPECT_FALSE(s.checkDirectory(plain));
    std::ofstream(plain / "a.mov") << "x";
    EXPECT_EQ(s.checkDirectory(plain), plain);
    EXPECT_FALSE(s.checkDirectory(dir.file("missing")));
}

TEST_F(MovieSourceTest, NamesReels) {
    MovieSource s;
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/Volumes/CARD/DCIM/100ZORVI/ZORV0001.MP4", "DCIM"},
        {"/Users/x/Trip/clip.mov", "Trip"},
        {"100ZORVI/ZORV0001.MP4", "ZORV0001.MP4"},
        {"/a/100zorvi/ZORV0001.MP4", "100zorvi"},  // the comparison respects case
        {"/c/DCIM/100_3D_L/ZORV0001.MP4", "DCIM"},
        {"clip.mov", "clip.mov"},
        {"", std::nullopt},
    };
    for (const auto& [path, reel] : cases) EXPECT_EQ(s.reelNameForPath(path), reel) << path;
}

TEST_F(MovieSourceTest, DescribesACameraMovieWithItsUserData) {
    const std::string path = dir.file("ZORV0001.MOV");
    ASSERT_TRUE(cameratest::makeCameraMovie(path, {}));
    MovieSource s;
    const qb::Value d = s.mutableDescriptionFor(path, std::nullopt);
    ASSERT_TRUE(d.isDictionary());
    EXPECT_EQ(d.find(kRDCFrameWidth)->toInt64(), 96);
    EXPECT_EQ(d.find(kRDCFrameHeight)->toInt64(), 64);
    EXPECT_NEAR(*d.find(kClipSourceFrameRate)->toDouble(), 29.97002997, 1e-6);
    EXPECT_EQ(d.find(kClipFrameCount)->toInt64(), 24);
    EXPECT_EQ(d.find(kFileIsValidZorvi)->toInt64(), 1);
    EXPECT_EQ(d.find(kSourceIsSorvane)->boolean() ? *d.find(kSourceIsSorvane)->boolean() : false, true);
    // Firmware VX3.10 with bit 31 set.
    EXPECT_EQ(d.find(kSourceHasNoMatrix)->toInt64(), 2);
    EXPECT_EQ(d.find(kClipDataFormat)->toInt64(), 0x61766331);  // avc1
    EXPECT_EQ(d.find(kAudioTrackCount)->toInt64(), 1);

    const qb::Value& m = *d.find(kClipMetadata);
    EXPECT_EQ(m.find("TIMC")->text() ? *m.find("TIMC")->text() : "", "01:00:00:00");
    EXPECT_EQ(m.find("TIMB")->toInt64(), 30);
    EXPECT_EQ(m.find("TIMD")->toInt64(), 1);
    EXPECT_EQ(m.find("FIRM")->text() ? *m.find("FIRM")->text() : "", "VX3.10.007");
    EXPECT_EQ(m.find("ZVST")->toInt64(), std::int64_t(std::int32_t(0xc0000001u)));
    EXPECT_EQ(*m.find("SNID"), qb::Value(qb::Array{42, -2}));
    // Six bytes of settings: two words, the last zero-padded, nothing read past the atom.
    EXPECT_EQ(*m.find("SETT"), qb::Value(qb::Array{0xc0000001u, 0x05060000u}));
    EXPECT_EQ(*m.find("LENS"), qb::Value(qb::Array{unsigned('Z'), unsigned('1'), 7u}));
    ASSERT_TRUE(m.find(std::string("FOV\0", 4)));
    EXPECT_FALSE(m.find("REEL"));
    EXPECT_TRUE(m.find("STIM") && m.find("SDAT") && m.find("NSFileCreationDate"));

    EXPECT_TRUE(s.mutableDescriptionFor(dir.file("missing.mov"), std::nullopt).isNull());
}

// ffmpeg writes an MP4's time-code track with the null media header 'nmhd'.
TEST_F(MovieSourceTest, DescribesAnMp4WithItsTimeCode) {
    const std::string path = dir.file("clip.mp4");
    int rc = -1;
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 5 -c:v mpeg4 "
                "-timecode 10:20:30:12 '" + path + "'", &rc);
    ASSERT_EQ(rc, 0);
    MovieSource s;
    const qb::Value d = s.mutableDescriptionFor(path, std::nullopt);
    ASSERT_TRUE(d.isDictionary());
    EXPECT_EQ(d.find(kClipFrameCount)->toInt64(), 5);
    const qb::Value& m = *d.find(kClipMetadata);
    EXPECT_EQ(m.find("TIMC")->text() ? *m.find("TIMC")->text() : "", "10:20:30:12");
}

TEST_F(MovieSourceTest, CachedDescriptionHasAnEmptyReelAndCopiesOwnTheirState) {
    const std::string path = dir.file("ZORV0002.MOV");
    ASSERT_TRUE(cameratest::makeCameraMovie(path, {.frames = 6}));
    auto s = std::make_unique<MovieSource>();
    const qb::Value first = s->descriptionOf(path);
    EXPECT_EQ(*first.find(kClipMetadata)->find("REEL"), qb::Value(""));
    EXPECT_EQ(s->descriptionOf(dir.file("other.mov")), first);
    auto copy = s->copy();
    s.reset();  // the copy holds nothing of the original
    const Sent sent = runSource(*copy, qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(path)}}});
    EXPECT_EQ(sent.frames.size(), 6u);
}

// The first frame sent, the first kept (at the in point), their numbers and completion, and
// the first audio sample, for movies with and without audio.
TEST_F(MovieSourceTest, InPointsTable) {
    const std::string path = dir.file("ZORV0003.MOV"), silent = dir.file("ZORV0004.MOV");
    ASSERT_TRUE(cameratest::makeCameraMovie(path, {.width = 64, .height = 48, .frames = 110}));
    ASSERT_TRUE(cameratest::makeCameraMovie(silent, {.width = 64, .height = 48, .frames = 110, .audio = false}));
    struct Case {
        int in;
        std::uint32_t firstSample;
    };
    const Case cases[] = {{0, 0}, {30, 0}, {60, 0}, {61, 2}, {100, 41}};
    CQuickTimeVideoReader* reader = nullptr;
    ASSERT_EQ(QTVFileOpen(&reader, path.c_str()), kQTVSuccess);
    for (const auto& movie : {path, silent}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(movie + " in " + std::to_string(c.in));
            MovieSource s;
            const Sent sent = runSource(s, qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(movie)}},
                                                          {kInPointFrameNumber, c.in},
                                                          {kOutPointFrameNumber, 105},
                                                          {kConvertAudio, 1},
                                                          {kAudioTrackCount, 1}});
            ASSERT_FALSE(sent.frames.empty());
            // Sample i is frame number i + 1 in every case.
            EXPECT_EQ(sent.frames.front().number, c.firstSample + 1);
            for (std::size_t k = 1; k < sent.frames.size(); ++k)
                ASSERT_EQ(sent.frames[k].number, sent.frames[k - 1].number + 1);
            EXPECT_EQ(sent.frames.back().number, 106u);
            const auto kept = std::find_if(sent.frames.begin(), sent.frames.end(),
                                           [&](const SentFrame& f) { return f.number == std::uint32_t(c.in + 1); });
            ASSERT_NE(kept, sent.frames.end());
            EXPECT_EQ(kept->completion, 0u);
            for (auto f = sent.frames.begin(); f != kept; ++f) EXPECT_EQ(f->completion, 0u);
            EXPECT_EQ(sent.frames.back().completion, 1000u);
            EXPECT_EQ(sent.video.back(), kPipeEnd);
            EXPECT_EQ(sent.audio.back(), kPipeEnd);
            if (movie == silent) {
                EXPECT_TRUE(sent.audioBlocks.empty());
                continue;
            }
            // The first audio sample is the in point's, in absolute time.
            ASSERT_FALSE(sent.audioBlocks.empty());
            const std::int64_t firstAudio = std::int64_t(c.in) * 1001 * 48000 / 30000;
            std::uint8_t* expected = nullptr;
            std::uint32_t got = 0;
            ASSERT_EQ(QTVReadAudioFramesAtIndex(reader, 0, firstAudio, 64, &got, &expected), kQTVSuccess);
            ASSERT_EQ(got, 64u);
            ASSERT_GE(sent.audioBlocks.front().size(), 256u);
            EXPECT_EQ(std::memcmp(sent.audioBlocks.front().data(), expected, 256), 0);
            std::free(expected);
            EXPECT_LE(sent.audioCounts.front(), 24000u);
            // No audio past the end of the last frame sent.
            std::uint64_t total = 0;
            for (auto n : sent.audioCounts) total += n;
            EXPECT_EQ(std::int64_t(total), std::int64_t(106) * 1001 * 48000 / 30000 - firstAudio);
        }
    }
    QTVReadFileClose(reader);
}

// AAC audio is decoded to 16-bit PCM as ffmpeg decodes it, sample for sample from the first one
// (the encoder's priming dropped, the first frame overlapped with the one before it), from the
// start and from an in point. From an in point only a movie without noise substitution can be
// exact: the decoder's noise generator carries its state from the movie's start.
TEST_F(MovieSourceTest, DecodesCompressedAudioAsFfmpegDoes) {
    struct Case { const char* codec; int in; };
    for (const Case c : {Case{"aac", 0}, Case{"aac -aac_pns 0", 30}}) {
        SCOPED_TRACE(testing::Message() << c.codec << ", in point " << c.in);
        const std::string path = dir.file("ZORV0007.MOV");
        cameratest::CameraMovie m;
        m.width = 64;
        m.height = 48;
        m.frames = 45;
        m.audioCodec = c.codec;
        ASSERT_TRUE(cameratest::makeCameraMovie(path, m));
        const std::string raw = dir.file("audio.s16");
        int rc = 0;
        qbtest::run("ffmpeg -nostdin -v error -y -i '" + path + "' -map 0:a -f s16le -ac 2 '" + raw + "'", &rc);
        ASSERT_EQ(rc, 0);
        const std::vector<std::uint8_t> reference = qbtest::readBytes(raw);
        MovieSource s;
        const Sent sent = runSource(s, qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(path)}},
                                                      {kInPointFrameNumber, c.in},
                                                      {kConvertAudio, 1},
                                                      {kAudioTrackCount, 1}});
        ASSERT_FALSE(sent.audioBlocks.empty());
        const std::int64_t first = std::int64_t(c.in) * 1001 * 48000 / 30000;
        std::vector<std::uint8_t> got;
        for (const auto& b : sent.audioBlocks) got.insert(got.end(), b.begin(), b.end());
        // To the end of the last frame, or of the audio when that ends first.
        const std::int64_t wanted = std::int64_t(45) * 1001 * 48000 / 30000 - first;
        const std::int64_t held = std::int64_t(reference.size() / 4) - first;
        ASSERT_EQ(std::int64_t(got.size() / 4), std::min(wanted, held));
        std::size_t differing = 0, firstDiffering = 0;
        for (std::size_t i = 0; i < got.size(); i += 2)
            if (std::memcmp(&got[i], &reference[std::size_t(first) * 4 + i], 2) != 0 && differing++ == 0)
                firstDiffering = i / 2;
        EXPECT_EQ(differing, 0u) << "the first at value " << firstDiffering;
    }
}

// A grab at frame n is the picture ffmpeg decodes as frame n; a thumbnail is of frame n + 1.
TEST_F(MovieSourceTest, GrabsFramesAsFfmpegDecodesThem) {
    const std::string path = dir.file("ZORV0008.MOV");
    ASSERT_TRUE(cameratest::makeCameraMovie(path, {.width = 64, .height = 48, .frames = 30, .audio = false}));
    const std::string raw = dir.file("frames.bgra");
    int rc = 0;
    qbtest::run("ffmpeg -nostdin -v error -y -i '" + path + "' -f rawvideo -pix_fmt bgra '" + raw + "'", &rc);
    ASSERT_EQ(rc, 0);
    const std::vector<std::uint8_t> reference = qbtest::readBytes(raw);
    const std::size_t frameBytes = 64 * 48 * 4;
    MovieSource s;
    for (std::uint32_t n : {0u, 1u, 13u, 29u}) {
        const auto frame = s.firstFrameOf(path, kBGRA, n);
        ASSERT_TRUE(frame) << n;
        ASSERT_EQ(frame->width(), 64u);
        std::vector<std::uint8_t> pixels(frameBytes);
        for (std::uint32_t r = 0; r < 48; ++r) ASSERT_TRUE(frame->getImageRow(&pixels[r * 64 * 4], r));
        int worst = 0;
        for (std::size_t i = 0; i < frameBytes; ++i)
            worst = std::max(worst, std::abs(int(pixels[i]) - int(reference[n * frameBytes + i])));
        EXPECT_LE(worst, 2) << "frame " << n;
    }
    EXPECT_TRUE(s.thumbnailForFrame(0));
    EXPECT_FALSE(MovieSource().firstFrameOf(dir.file("missing.mov"), kBGRA, 0));
}

// Only a QuickTime movie is grabbed as one: an AVI, an HLS playlist pointing at a real movie,
// or a movie whose pictures are of a coding the sources do not decode, named like a camera
// movie, give no picture.
TEST_F(MovieSourceTest, GrabsOnlyQuickTimeMoviesOfTheSourcesCodings) {
    const std::string real = dir.file("ZORV0001.MOV");
    ASSERT_TRUE(cameratest::makeCameraMovie(real, {.width = 64, .height = 48, .frames = 3, .audio = false}));
    ASSERT_TRUE(MovieSource().firstFrameOf(real, kBGRA, 0));
    const std::string avi = dir.file("ZORV0002.MOV"), playlist = dir.file("ZORV0003.MOV"), png = dir.file("ZORV0004.MOV");
    int rc = 0;
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v mjpeg -f avi '" + avi + "'", &rc);
    ASSERT_EQ(rc, 0);
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v png -f mov '" + png + "'", &rc);
    ASSERT_EQ(rc, 0);
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" << real << "\n#EXT-X-ENDLIST\n";
    for (const std::string& file : {avi, playlist, png}) EXPECT_FALSE(MovieSource().firstFrameOf(file, kBGRA, 0)) << file;
}

// A grab converts with the stream's tagged matrix, and without a tag with BT.709 for HD and
// BT.601 for SD pictures, as ffmpeg does when told the same matrix.
TEST_F(MovieSourceTest, GrabsUseTheStreamsColourMatrix) {
    struct Case { int width, height; const char* tag; const char* matrix; };
    for (const Case c : {Case{64, 48, "bt709", "bt709"}, Case{1280, 720, "", "bt709"}, Case{64, 48, "", "bt601"},
                         Case{1280, 720, "smpte170m", "bt601"}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " tagged '" << c.tag << "'");
        const std::string path = dir.file("ZORV0009.MOV");
        ASSERT_TRUE(cameratest::makeCameraMovie(
            path, {.width = c.width, .height = c.height, .frames = 2, .audio = false, .colorspace = c.tag}));
        const std::string raw = dir.file("frame.bgra");
        int rc = 0;
        qbtest::run("ffmpeg -nostdin -v error -y -i '" + path + "' -frames:v 1 -vf scale=in_color_matrix=" + c.matrix +
                        ":in_range=tv,format=bgra -f rawvideo '" + raw + "'",
                    &rc);
        ASSERT_EQ(rc, 0);
        const std::vector<std::uint8_t> reference = qbtest::readBytes(raw);
        const std::size_t rowBytes = std::size_t(c.width) * 4;
        ASSERT_EQ(reference.size(), rowBytes * std::size_t(c.height));
        MovieSource s;
        const auto frame = s.firstFrameOf(path, kBGRA, 0);
        ASSERT_TRUE(frame);
        std::vector<std::uint8_t> row(rowBytes);
        int worst = 0;
        for (int r = 0; r < c.height; ++r) {
            ASSERT_TRUE(frame->getImageRow(row.data(), std::uint32_t(r)));
            for (std::size_t i = 0; i < rowBytes; ++i)
                worst = std::max(worst, std::abs(int(row[i]) - int(reference[std::size_t(r) * rowBytes + i])));
        }
        EXPECT_LE(worst, 3);
    }
}

// The video init message carries the video's sample description, byte for byte as the movie
// stores it (found here by its atom in the file).
TEST_F(MovieSourceTest, TheVideoInitCarriesTheSampleDescription) {
    const std::string path = dir.file("ZORV0010.MOV");
    ASSERT_TRUE(cameratest::makeCameraMovie(path, {.width = 64, .height = 48, .frames = 3, .audio = false}));
    const std::vector<std::uint8_t> file = qbtest::readBytes(path);
    const char stsd[] = "stsd";
    const auto at = std::search(file.begin(), file.end(), stsd, stsd + 4);
    ASSERT_NE(at, file.end());
    const std::size_t entry = std::size_t(at - file.begin()) + 4 + 8;
    const std::vector<std::uint8_t> stored(file.begin() + std::ptrdiff_t(entry),
                                           file.begin() + std::ptrdiff_t(entry + cameratest::getU32(file, entry)));
    ASSERT_EQ(std::string(stored.begin() + 4, stored.begin() + 8), "avc1");
    MovieSource s;
    const Sent sent = runSource(s, qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(path)}}});
    const qb::Value* description = sent.videoInit.find(kImageDescription);
    ASSERT_TRUE(description && description->data());
    EXPECT_EQ(*description->data(), stored);
}

TEST_F(MovieSourceTest, AMovieWithoutVideoEndsItsStreams) {
    const std::string path = dir.file("ZORV0005.MOV");
    ASSERT_TRUE(cameratest::makeCameraMovie(path, {.frames = 10, .video = false, .camera = false}));
    MovieSource s;
    const Sent sent = runSource(s, qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(path)}}, {kConvertAudio, 1}});
    EXPECT_TRUE(sent.frames.empty());
    EXPECT_EQ(sent.video, (std::vector<PipeMessageTag>{kPipeInit, kPipeEndVideo, kPipeEnd}));
    EXPECT_EQ(sent.audio.back(), kPipeEnd);
}

TEST_F(MovieSourceTest, AFirstSampleThatNeverReadsEndsTheStreams) {
    const std::string path = dir.file("ZORV0006.MOV");
    ASSERT_TRUE(cameratest::makeCameraMovie(path, {.frames = 4, .audio = false}));
    // The first chunk's offset pointed past the end of the file: no sample of it reads.
    std::vector<std::uint8_t> bytes = qbtest::readBytes(path);
    const std::string stco = "stco";
    auto at = std::search(bytes.begin(), bytes.end(), stco.begin(), stco.end());
    ASSERT_NE(at, bytes.end());
    const std::size_t firstOffset = std::size_t(at - bytes.begin()) + 4 + 4 + 4;
    cameratest::putU32(bytes, firstOffset, 0x7ffffff0u);
    qbtest::writeBytes(path, bytes);
    MovieSource s;
    const Sent sent = runSource(s, qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(path)}}});
    EXPECT_EQ(sent.video.back(), kPipeEnd);
    EXPECT_NE(std::find(sent.video.begin(), sent.video.end(), kPipeEndVideo), sent.video.end());
}

}  // namespace
