// The file information wrapper against ffprobe, on clips ffmpeg makes at test time and on a
// clip of our own codec made with our writer; and the RGBA picture the facade hands out.

#include "engine/foundation/QBMediaPlayerImage.h"
#include "codec/testing/MovieFixtures.h"
#include "facade/QBObjCMediaPlayerFileInfo.h"
#include "facade/QBObjCMediaPlayerImage.h"
#include "libs/common/testing/TempDir.h"
#include "libs/movieio/testing/Probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Info = QBObjCMediaPlayerFileInfo;

// Packs the characters with the first in the top byte, so "mp4v" becomes 0x6D703476. A string of
// any other length gives 0, which is what a missing tag, read as "", turns into. The casts to
// uint8_t keep a character above 0x7F from being sign-extended over its neighbours.
unsigned fourCC(const std::string& s)
{
    return s.size() == 4 ? (unsigned(uint8_t(s[0])) << 24) | (unsigned(uint8_t(s[1])) << 16) |
                               (unsigned(uint8_t(s[2])) << 8) | unsigned(uint8_t(s[3]))
                         : 0;
}

// The AVI reader answers the handler code in the file's own byte order, as the engine's AVI
// codes are kept.
unsigned codeOf(const std::string& path, const std::string& tag)
{
    const unsigned c = fourCC(tag);
    // The swap turns "MJPG", 0x4D4A5047, into 0x47504A4D. The test on the ending is
    // case-sensitive, so an AVI made for these tests must be named in lower case.
    return path.ends_with(".avi") ? __builtin_bswap32(c) : c;
}

// ffprobe writes a rate as a fraction: "30000/1001" gives about 29.97. Text without a slash gives
// 0.
double rateOf(const std::string& fraction)
{
    const auto slash = fraction.find('/');
    return slash == std::string::npos ? 0.0 : std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// A failed ffmpeg run is recorded but does not stop the caller, which gets the path all the same
// and then fails where it opens the clip. The path goes to the shell in single quotes, so a name
// must not hold one.
std::string make(const qb::test::TempDir& dir, const std::string& name, const std::string& args)
{
    const std::string path = (dir.path / name).string();
    // ffmpeg does not create folders, and a name such as "take.avi/clip.MOV" needs one below the
    // temporary folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int status = 0;
    qbtest::run("ffmpeg -nostdin -v error -y " + args + " '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << name;
    return path;
}

// Every answer of the wrapper that ffprobe also gives.
void expectAsProbed(const std::string& path, bool withAudio)
{
    // Names the clip in each failure below. An ASSERT here leaves only this function, so the
    // calling test goes on to its next clip.
    SCOPED_TRACE(path);
    auto info = Info::CreateWithFileName(path);
    ASSERT_TRUE(info);
    const auto probed = qbtest::probe(path);
    const auto v = qbtest::streamOf(probed, "video");
    ASSERT_FALSE(v.empty());
    EXPECT_TRUE(info->hasVideo());
    unsigned code = 0, width = 0, height = 0, rate = 0, scale = 0, frames = 0;
    ASSERT_EQ(info->getVideoCodecType(&code), 0);
    EXPECT_EQ(code, codeOf(path, v.value("codec_tag_string", "")));
    ASSERT_EQ(info->getVideoFrameWidth(&width, &height), 0);
    EXPECT_EQ(int(width), v.value("width", 0));
    EXPECT_EQ(int(height), v.value("height", 0));
    ASSERT_EQ(info->getVideoFrameRate(&rate, &scale), 0);
    // The wrapper gives the length of a frame as rate / scale seconds, so the frame rate is the
    // inverse and rate becomes the divisor: 1001 and 30000 give 29.97.
    ASSERT_NE(rate, 0u);
    EXPECT_NEAR(double(scale) / rate, rateOf(v.value("r_frame_rate", "0/1")), 1e-6);
    ASSERT_EQ(info->getVideoNumberOfFrames(&frames), 0);
    // ffprobe's JSON holds the frame count and the sample rate as text but the width, height and
    // channels as numbers, hence the two ways of comparing. A missing count reads as "" and fails
    // the test.
    EXPECT_EQ(std::to_string(frames), v.value("nb_frames", ""));

    EXPECT_EQ(info->hasAudio(), withAudio);
    if (withAudio) {
        const auto a = qbtest::streamOf(probed, "audio");
        unsigned sampleRate = 0, channels = 0;
        unsigned short bits = 0;
        ASSERT_EQ(info->getAudioTrackSampleRate(0, &sampleRate), 0);
        EXPECT_EQ(std::to_string(sampleRate), a.value("sample_rate", ""));
        ASSERT_EQ(info->getAudioTrackNumberOfAudioChannels(0, &channels), 0);
        EXPECT_EQ(int(channels), a.value("channels", 0));
        ASSERT_EQ(info->getAudioTrackBitsPerSample(0, &bits), 0);
        EXPECT_EQ(int(bits), a.value("bits_per_sample", 0));
    }
    EXPECT_EQ(info->close(), 0);
}

}  // namespace

TEST(FileInfoWrapper, AnswersAsFfprobeForMovieMp4AviAndOurCodec)
{
    const qb::test::TempDir dir("qbfileinfo");
    // The trailing space matters: the codec options are appended straight after this text.
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 ";
    expectAsProbed(make(dir, "a.mov", "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 " + tone +
                                          "-c:v mpeg4 -tag:v mp4v -c:a pcm_s16le -shortest"),
                   true);
    // A rate that is no whole number, and no sound: the wrapper has to say so, and the audio
    // questions are left out.
    expectAsProbed(make(dir, "b.mp4", "-f lavfi -i testsrc=size=176x144:rate=30000/1001:duration=1 -c:v mpeg4"),
                   false);
    // Both sides are odd, so a reader that rounded sizes to even numbers would be noticed.
    expectAsProbed(make(dir, "c.avi", "-f lavfi -i testsrc=size=161x97:rate=24:duration=1 " + tone +
                                          "-c:v mjpeg -c:a pcm_s16le -shortest"),
                   true);

    qbfixture::MovieSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.frames = 5;
    spec.audioRate = 48000;
    // 1920 samples at 48000 Hz last 1/25 second, so the 9600 samples make 0.2 seconds of sound.
    spec.audioFrames = 5 * 1920;
    const std::string ours = (dir.path / "ours.mov").string();
    ASSERT_TRUE(qbfixture::writeMovie(ours, spec));
    expectAsProbed(ours, true);
    auto info = Info::CreateWithFileName(ours);
    ASSERT_TRUE(info);
    unsigned streams = 0;
    EXPECT_EQ(info->getVideoNumberOfStreams(&streams), 0);
    EXPECT_EQ(streams, 1u);
    int format = -1;
    // A null result pointer is answered with status 2 even on an open file.
    EXPECT_EQ(info->getVideoEncodeFormat(nullptr), 2);
    EXPECT_EQ(info->getVideoEncodeFormat(&format), 0);
}

TEST(FileInfoWrapper, TheLastExtensionChoosesTheReader)
{
    const qb::test::TempDir dir("qbfileinfo");
    const std::string tone = "-f lavfi -i sine=sample_rate=48000:duration=1 ";
    // A movie in a folder whose name ends as an AVI does; an AVI whose name holds ".mov".
    const std::string movie = make(dir, "take.avi/clip.MOV", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v mpeg4");
    const std::string avi = make(dir, "clip.mov.avi", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v mjpeg");
    auto m = Info::CreateWithFileName(movie);
    ASSERT_TRUE(m);
    unsigned code = 0;
    EXPECT_EQ(m->getVideoCodecType(&code), 0);
    // Getting the movie's code back shows that neither the folder's ".avi" nor the capitals of
    // ".MOV" misled the choice of reader.
    EXPECT_EQ(code, fourCC("mp4v"));
    auto a = Info::CreateWithFileName(avi);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getVideoCodecType(&code), 0);
    EXPECT_EQ(code, codeOf(avi, "MJPG"));
    EXPECT_FALSE(a->isSupportedZorviSourceFile());

    // Another extension, no extension, a file that is no movie, a missing file.
    const std::string wav = make(dir, "sound.wav", tone);
    EXPECT_FALSE(Info::CreateWithFileName(wav));
    EXPECT_FALSE(Info::CreateWithFileName((dir.path / "clip").string()));
    const std::string text = (dir.path / "notes.mov").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the wrapper opens it. The extension is accepted, so it is the content that has
    // to be refused.
    std::ofstream(text) << "not a movie at all";
    EXPECT_FALSE(Info::CreateWithFileName(text));
    EXPECT_FALSE(Info::CreateWithFileName((dir.path / "missing.mov").string()));
    EXPECT_FALSE(Info::CreateWithFileName(""));

    // A wrapper with no file behind it says yes to both has-questions, while the calls that return
    // a status answer 1. The has-answers alone therefore do not show that a file is open.
    Info empty;
    EXPECT_TRUE(empty.hasVideo());
    EXPECT_TRUE(empty.hasAudio());
    EXPECT_EQ(empty.getVideoCodecType(&code), 1);
    EXPECT_EQ(empty.close(), 1);
}

TEST(FacadeImage, RowsAreWalkedByPitchAtOddWidthsAndPaddingStaysAlone)
{
    // Tight rows (3 x 4 = 12 bytes) and padded ones: pitch 16 leaves 4 spare bytes at width 3,
    // pitch 64 leaves 44 at width 5, and 29 is a single byte more than 7 x 4.
    const struct {
        unsigned width, height;
        std::size_t pitch;
    } shapes[] = {{1, 1, 4}, {3, 2, 12}, {3, 2, 16}, {5, 3, 64}, {7, 1, 29}};
    for (auto& shape : shapes) {
        // 0xEE is 238, far above the pixel values written below, which end at 40, so a stray write
        // into the padding shows.
        std::vector<std::uint8_t> px(shape.pitch * shape.height, 0xEE);
        for (unsigned y = 0; y < shape.height; ++y)
            for (unsigned x = 0; x < shape.width; ++x) {
                std::uint8_t* p = px.data() + y * shape.pitch + 4 * x;
                p[0] = 10 + x;  // blue
                p[1] = 20 + y;  // green
                p[2] = 30 + x;  // red
                p[3] = 40;
            }
        QBObjCMediaPlayerImage::SwapBGRAToRGBA(px.data(), shape.width, shape.height, shape.pitch);
        for (unsigned y = 0; y < shape.height; ++y) {
            for (unsigned x = 0; x < shape.width; ++x) {
                const std::uint8_t* p = px.data() + y * shape.pitch + 4 * x;
                EXPECT_EQ(p[0], 30 + x);
                EXPECT_EQ(p[1], 20 + y);
                EXPECT_EQ(p[2], 10 + x);
                EXPECT_EQ(p[3], 40);
            }
            // The padding starts at byte 4 x width: bytes 12 to 15 for width 3 at pitch 16. With a
            // tight pitch the loop does not run.
            for (std::size_t b = 4 * shape.width; b < shape.pitch; ++b)
                EXPECT_EQ(px[y * shape.pitch + b], 0xEE) << shape.width << "x" << shape.height << " pitch " << shape.pitch;
        }
    }
}

TEST(FacadeImage, TakesAnEngineImageAndRefusesAnEmptyOne)
{
    auto image = std::make_unique<QBMediaPlayerImage>();
    ASSERT_EQ(image->Alloc(3, 2, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1), 0u);
    ASSERT_EQ(image->FillWithNormalizedRGB(1.0, 0.0, 0.0, 1.0), 0u);
    auto rgba = QBObjCMediaPlayerImage::CreateFromBGRA(std::move(image));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->width(), 3u);
    EXPECT_EQ(rgba->height(), 2u);
    EXPECT_GE(rgba->pitch(), 12u);
    // The last pixel of the 3 x 2 picture: one whole pitch down to row 1, then two pixels of 4
    // bytes. The pitch may exceed 12, so it must not be replaced by the width.
    const std::uint8_t* last = rgba->pixels() + rgba->pitch() + 8;
    // The fill was pure red, which BGRA keeps in byte 2. Finding it in byte 0 proves the swap.
    EXPECT_EQ(last[0], 255);
    EXPECT_EQ(last[2], 0);
    EXPECT_FALSE(QBObjCMediaPlayerImage::CreateFromBGRA(std::make_unique<QBMediaPlayerImage>()));
    EXPECT_FALSE(QBObjCMediaPlayerImage::CreateFromBGRA(nullptr));
    auto sixteen = std::make_unique<QBMediaPlayerImage>();
    // Only the bit depth differs from the image accepted above, so it alone causes the refusal.
    ASSERT_EQ(sixteen->Alloc(3, 2, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth16, 1), 0u);
    EXPECT_FALSE(QBObjCMediaPlayerImage::CreateFromBGRA(std::move(sixteen)));
}
