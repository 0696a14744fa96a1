// A movie of the intermediate codec rendered as H.264 by the render pipe, resized and flipped,
// judged against ffmpeg's own scaling and flipping of the same pictures; a stop part-way.
#include <thread>

#include <gtest/gtest.h>

#include "libs/movieio/testing/Probe.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/H264RenderPipe.h"
#include "libs/transcode/testing/Fixtures.h"

namespace {

using namespace qb::transcode;

// Renders generated movies through H264RenderPipe from file to file and measures the result with
// ffprobe and ffmpeg. The fixture gives each test its own scratch directory and a parameter
// dictionary with resizing, both flips and audio switched on. The delegate is set before
// startRender; the render then goes on by itself until waitForEnd reports its end, and the results
// are read after cleanup. One test lets the render finish, the other stops it early.
class H264RenderTest : public ::testing::Test {
protected:
    qbtest::ScratchDir dir;

    qb::Value parameters(const std::string& source, const std::string& destination, int width, int height) {
        return qb::Dictionary{
            {kSourceFilePath, source},
            {kDestinationFolder, destination},
            {kConvertAudio, 1},
            {kAudioTrackCount, 1},
            {kRDCImageSizeEnable, 1},
            {kRDCResizedWidth, width},
            {kRDCResizedHeight, height},
            {kRDCImageFlipHorizontal, 1},
            {kRDCImageFlipVertical, 1},
        };
    }
};

TEST_F(H264RenderTest, RendersAResizedFlippedMovieWithItsAudio) {
    qbtest::SourceMovie m;
    m.width = 320;
    m.height = 180;
    m.frames = 24;
    const std::string source = dir.file("source.mov"), destination = dir.file("rendered.mov");
    ASSERT_TRUE(qbtest::makeSourceMovie(source, m));
    // 320 x 180 and 192 x 108 have the same shape, so a plain scale is a fair reference for the
    // picture.
    const int width = 192, height = 108;

    H264RenderPipe pipe;
    qbtest::PipeWatcher watcher;
    pipe.setDelegate(&watcher);
    ASSERT_TRUE(pipe.startRender(12, parameters(source, destination, width, height)));
    // A pipe that is already rendering refuses a second start, and the refused call must not even
    // create its file, which is checked below.
    EXPECT_FALSE(pipe.startRender(12, parameters(source, dir.file("again.mov"), width, height)));
    ASSERT_TRUE(watcher.waitForEnd());
    pipe.cleanup();

    EXPECT_EQ(pipe.conversionError(), "");
    // The path and the error text are still there after cleanup, so a caller may read them last.
    ASSERT_TRUE(pipe.createdPath());
    EXPECT_EQ(*pipe.createdPath(), destination);
    EXPECT_EQ(pipe.framesDone(), std::uint32_t(m.frames));
    EXPECT_FALSE(watcher.thumbnail);
    EXPECT_FALSE(std::filesystem::exists(dir.file("again.mov")));

    const auto probed = qbtest::probe(destination);
    const auto video = qbtest::streamOf(probed, "video");
    EXPECT_EQ(video.value("codec_name", ""), "h264");
    EXPECT_EQ(video.value("width", 0), width);
    EXPECT_EQ(video.value("height", 0), height);
    EXPECT_EQ(video.value("nb_frames", ""), std::to_string(m.frames));
    EXPECT_EQ(video.value("r_frame_rate", ""), "25/1");
    const auto audio = qbtest::streamOf(probed, "audio");
    EXPECT_EQ(audio.value("codec_name", ""), "pcm_s16le");
    // 24 frames at 25 a second last 0.96 seconds, which is 48000 * 24 / 25 = 46080 samples.
    EXPECT_EQ(audio.value("duration_ts", 0), 48000 * m.frames / 25);

    // Every sample of the tone arrives unchanged.
    int rc = 0;
    const std::string tone = dir.file("tone.pcm"), heard = dir.file("heard.pcm");
    // The tone is generated again, for the same 0.96 seconds and in the movie's sample format, so
    // whole files can be compared. A sample lost or added at either end fails too.
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
                    std::to_string(m.frames / 25.0) + " -ac 2 -f s16le '" + tone + "'",
                &rc);
    ASSERT_EQ(rc, 0);
    qbtest::run("ffmpeg -nostdin -v error -y -i '" + destination + "' -map 0:a -f s16le '" + heard + "'", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(qbtest::readBytes(heard), qbtest::readBytes(tone));

    // ffmpeg's scale and flip of the source pictures (lossless in the source movie), unflipped
    // too: each rendered frame is close to the flipped one and far from the unflipped one.
    const std::string raw = dir.file("source.uyvy");
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(m.width) + "x" +
                    std::to_string(m.height) + ":rate=25 -frames:v " + std::to_string(m.frames) +
                    " -pix_fmt uyvy422 -f rawvideo '" + raw + "'",
                &rc);
    ASSERT_EQ(rc, 0);
    const std::string input = "-f rawvideo -pix_fmt uyvy422 -s " + std::to_string(m.width) + "x" +
                              std::to_string(m.height) + " -r 25";
    const std::string scale = "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bilinear";
    const auto flipped = qbtest::ffmpegUYVY(raw, dir.file("flipped.uyvy"), input, scale + ",hflip,vflip");
    const auto upright = qbtest::ffmpegUYVY(raw, dir.file("upright.uyvy"), input, scale);
    const auto rendered = qbtest::ffmpegUYVY(destination, dir.file("rendered.uyvy"));
    // The width is even, so two bytes a pixel is exact: 192 * 2 * 108 = 41472 bytes.
    const std::size_t frameBytes = std::size_t(width) * 2 * height;
    // Equal sizes are asserted first, because the loop indexes all three buffers with the same
    // offset.
    ASSERT_EQ(flipped.size(), frameBytes * m.frames);
    ASSERT_EQ(upright.size(), flipped.size());
    ASSERT_EQ(rendered.size(), flipped.size());
    for (int i = 0; i < m.frames; ++i) {
        const std::size_t at = frameBytes * std::size_t(i);
        const double near = qbtest::psnr(&rendered[at], &flipped[at], frameBytes);
        EXPECT_GT(near, 35.0) << "frame " << i;
        // The margin of 10 dB proves that the flips took place: a picture that looks much the same
        // either way up could pass the first check without them.
        EXPECT_LT(qbtest::psnr(&rendered[at], &upright[at], frameBytes), near - 10) << "frame " << i;
    }
}

TEST_F(H264RenderTest, AStopPartWayLeavesNoMovie) {
    qbtest::SourceMovie m;
    // Forty frames leave plenty to render after the third, so the stop falls well before the end.
    m.frames = 40;
    const std::string source = dir.file("source.mov");
    ASSERT_TRUE(qbtest::makeSourceMovie(source, m));
    // The output has a folder to itself, apart from the source, so anything found in it was left
    // by the render.
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);

    H264RenderPipe pipe;
    qbtest::PipeWatcher watcher;
    watcher.stopAfter = 3;
    pipe.setDelegate(&watcher);
    ASSERT_TRUE(pipe.startRender(12, parameters(source, out + "/clip.mov", 64, 36)));
    // A stopped render must still report its end, or this wait would fail.
    ASSERT_TRUE(watcher.waitForEnd());
    pipe.cleanup();

    EXPECT_LT(watcher.frames, m.frames);
    EXPECT_FALSE(pipe.createdPath());
    // An empty folder rules out a temporary or half-written file under another name as well as the
    // movie itself.
    EXPECT_TRUE(qbtest::filesIn(out).empty());
}

}  // namespace
