// A movie of the intermediate codec converted end to end by the re-encode pipe, judged by
// ffprobe and by decoding; a stop part-way, a full disk and a destination that cannot be
// written to.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <thread>

#include <gtest/gtest.h>

#include "libs/movieio/MovieReader64.h"
#include "libs/movieio/testing/Probe.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBHDReencodePipe.h"
#include "libs/transcode/testing/Fixtures.h"

namespace {

using namespace qb::transcode;

class ReencodeTest : public ::testing::Test {
protected:
    qbtest::ScratchDir dir;

    qb::Value parameters(const std::string& source, const std::string& destination) {
        return qb::Dictionary{
            {kSourceFilePath, source},
            {kDestinationFolder, destination},
            {kEncodeQuality, 5},
            {kConvertAudio, 1},
            {kAudioTrackCount, 1},
            {kClipMetadata, qb::Dictionary{{"TIMC", "01:00:00:00"}, {"TIMB", 25}, {"REEL", "A001"}}},
        };
    }

    // Every sample of a movie, read back by the reader library.
    std::vector<std::vector<std::uint8_t>> samplesOf(const std::string& path) {
        std::vector<std::vector<std::uint8_t>> out;
        CQuickTimeVideoReader* reader = nullptr;
        if (QTVFileOpen(&reader, path.c_str()) != kQTVSuccess) return out;
        std::uint32_t count = 0;
        QTVGetVideoFrameCount(reader, &count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* data = nullptr;
            std::uint32_t size = 0;
            if (QTVReadVideoSampleAtIndex(reader, std::int32_t(i), &data, &size) != kQTVSuccess) break;
            out.emplace_back(data, data + size);
            std::free(data);
        }
        QTVReadFileClose(reader);
        return out;
    }
};

TEST_F(ReencodeTest, ConvertsAMovieWholeWithAudioTimeCodeAndExactFrames) {
    qbtest::SourceMovie m;
    const std::string source = dir.file("source.mov"), destination = dir.file("clip.mov");
    ASSERT_TRUE(qbtest::makeSourceMovie(source, m));

    QBHDReencodePipe pipe;
    qbtest::PipeWatcher watcher;
    pipe.setDelegate(&watcher);
    ASSERT_TRUE(pipe.startRender(12, parameters(source, destination)));
    ASSERT_TRUE(watcher.waitForEnd());
    pipe.cleanup();

    EXPECT_TRUE(pipe.renderDone());
    EXPECT_TRUE(pipe.fileClosed());
    EXPECT_EQ(pipe.framesDone(), std::uint32_t(m.frames));
    EXPECT_EQ(pipe.percentComplete(), 1000u);
    ASSERT_FALSE(watcher.percents.empty());
    EXPECT_EQ(watcher.percents.front(), 0u);
    EXPECT_TRUE(std::is_sorted(watcher.percents.begin(), watcher.percents.end()));
    EXPECT_EQ(pipe.conversionError(), "");
    ASSERT_TRUE(pipe.createdPath());
    EXPECT_EQ(*pipe.createdPath(), destination);
    const auto result = pipe.conversionResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->dictionary()->size(), 2u);
    EXPECT_EQ(*result->find(kConversionDiskFullFlag)->boolean(), false);
    // A thumbnail while the pipe ran; none once it has ended (the last frame is let go).
    ASSERT_TRUE(watcher.thumbnail);
    EXPECT_EQ(watcher.thumbnail->width, std::uint32_t((m.width + 7) / 8));
    EXPECT_EQ(watcher.thumbnail->pixels.size(), std::size_t(watcher.thumbnail->width) * watcher.thumbnail->height * 4);
    EXPECT_FALSE(pipe.lastEncodedThumbnail());

    const auto probed = qbtest::probe(destination);
    const auto video = qbtest::streamOf(probed, "video");
    EXPECT_EQ(video.value("codec_tag_string", ""), "QBHD");
    EXPECT_EQ(video.value("nb_frames", ""), std::to_string(m.frames));
    EXPECT_EQ(video.value("r_frame_rate", ""), "25/1");
    EXPECT_EQ(video.value("width", 0), m.width);
    const auto audio = qbtest::streamOf(probed, "audio");
    EXPECT_EQ(audio.value("codec_name", ""), "pcm_s16le");
    EXPECT_EQ(audio.value("sample_rate", ""), "48000");
    EXPECT_EQ(audio.value("channels", 0), 2);
    EXPECT_EQ(audio.value("duration_ts", 0), 48000 * m.frames / 25);
    const auto data = qbtest::streamOf(probed, "data");
    EXPECT_EQ(data.value("tags", nlohmann::json::object()).value("timecode", ""), "01:00:00:00");

    // Quality 5 is lossless: every frame decodes to exactly the source's picture, and carries
    // its own time code.
    const auto written = samplesOf(destination);
    ASSERT_EQ(written.size(), m.samples.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto ours = qbtest::decodeYU64(written[i]), theirs = qbtest::decodeYU64(m.samples[i]);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(ours, theirs) << "frame " << i;
        QBHD_Metadata* meta = nullptr;
        ASSERT_EQ(QBHD_OpenMetadata(&meta), 0);
        ASSERT_EQ(QBHD_InitSampleMetadata(meta, 2, written[i].data(), written[i].size()), 0);
        const void* tc = nullptr;
        std::uint32_t size = 0;
        ASSERT_EQ(QBHD_FindMetadata(meta, qbtest::tupleTag("TIMC"), nullptr, &tc, &size), 0);
        char expected[16];
        std::snprintf(expected, sizeof expected, "01:00:00:%02zu", i);
        EXPECT_STREQ(static_cast<const char*>(tc), expected);
        QBHD_CloseMetadata(meta);
    }
}

TEST_F(ReencodeTest, CorrectionsBakedIntoTheFramesAreNotCarriedToBeAppliedAgain) {
    // The source's samples and its clip metadata carry a colour matrix, which the decode stage
    // applies; the new movie must show it once, however it is played.
    const std::vector<float> matrix{0.6f, 0.3f, 0.1f, 0, 0.1f, 0.8f, 0.1f, 0, 0, 0.2f, 0.8f, 0};
    qbtest::SourceMovie m;
    m.frames = 3;
    m.audio = false;
    m.floatTags = {{"COLM", matrix}};
    const std::string source = dir.file("source.mov"), destination = dir.file("clip.mov");
    ASSERT_TRUE(qbtest::makeSourceMovie(source, m));
    qb::Value p = parameters(source, destination);
    qb::Array colm(matrix.begin(), matrix.end());
    (*p.dictionary())[kClipMetadata].dictionary()->insert_or_assign("COLM", qb::Value(colm));

    QBHDReencodePipe pipe;
    qbtest::PipeWatcher watcher;
    pipe.setDelegate(&watcher);
    ASSERT_TRUE(pipe.startRender(12, p));
    ASSERT_TRUE(watcher.waitForEnd());
    pipe.cleanup();

    // Played with every correction switched on, as a clip's user data does.
    const std::vector<std::uint8_t> allOn{'P', 'R', 'C', 'S', 4, 0, 0, 'L', 0xFF, 0xFF, 0, 0};
    const auto written = samplesOf(destination);
    ASSERT_EQ(written.size(), m.samples.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto played = qbtest::decodeYU64(written[i], nullptr, nullptr, &allOn);
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played, qbtest::decodeYU64(written[i])) << "frame " << i;
        EXPECT_NE(played, qbtest::decodeYU64(m.samples[i])) << "the matrix was not applied";
        EXPECT_EQ(played, qbtest::decodeYU64(m.samples[i], nullptr, nullptr, &allOn)) << "frame " << i;
    }
}

TEST_F(ReencodeTest, AStopPartWayEndsEveryProcessAndLeavesNoMovie) {
    qbtest::SourceMovie m;
    m.frames = 40;
    m.audio = false;
    const std::string source = dir.file("source.mov");
    ASSERT_TRUE(qbtest::makeSourceMovie(source, m));
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);

    QBHDReencodePipe pipe;
    qbtest::PipeWatcher watcher;
    watcher.stopAfter = 3;
    pipe.setDelegate(&watcher);
    ASSERT_TRUE(pipe.startRender(12, parameters(source, out + "/clip.mov")));
    ASSERT_TRUE(watcher.waitForEnd());
    pipe.cleanup();  // returns only once every process has ended

    EXPECT_LT(watcher.frames, m.frames);
    EXPECT_FALSE(pipe.createdPath());
    const auto result = pipe.conversionResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result->find(kConversionFilePathCreated)->text(), "");
    EXPECT_TRUE(qbtest::filesIn(out).empty());
}

TEST_F(ReencodeTest, AFullDiskSetsTheFlagAndLeavesNoMovie) {
    qbtest::SourceMovie m;
    m.frames = 30;
    const std::string source = dir.file("source.mov");
    ASSERT_TRUE(qbtest::makeSourceMovie(source, m));
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);

    // A file-size limit fails the writes part-way, as a full disk does (EFBIG in place of
    // ENOSPC). Only the soft limit is lowered, so that it can be put back.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = std::filesystem::file_size(source) / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    QBHDReencodePipe pipe;
    qbtest::PipeWatcher watcher;
    pipe.setDelegate(&watcher);
    const bool started = pipe.startRender(12, parameters(source, out + "/clip.mov"));
    const bool ended = started && watcher.waitForEnd();
    if (ended) pipe.cleanup();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);

    const auto result = pipe.conversionResult();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result->find(kConversionDiskFullFlag)->boolean());
    EXPECT_FALSE(pipe.createdPath());
    EXPECT_NE(pipe.conversionError(), "");
    EXPECT_TRUE(qbtest::filesIn(out).empty());
}

TEST_F(ReencodeTest, APipeRunsOnceAndOneTornDownWhileRunningLeavesNothing) {
    qbtest::SourceMovie m;
    m.frames = 40;
    m.audio = false;
    const std::string source = dir.file("source.mov");
    ASSERT_TRUE(qbtest::makeSourceMovie(source, m));
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    {
        QBHDReencodePipe pipe;
        ASSERT_TRUE(pipe.startRender(12, parameters(source, out + "/clip.mov")));
        EXPECT_FALSE(pipe.startRender(12, parameters(source, out + "/again.mov")));
        for (int i = 0; i < 6000 && pipe.framesDone() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(pipe.framesDone(), 2u);
    }  // destroyed while frames flow
    EXPECT_TRUE(qbtest::filesIn(out).empty());
}

// A destination whose folder is a file: creating the movie fails (ENOTDIR, as it does for
// root too) and the pipe ends with an error result, leaving the file as it was.
TEST_F(ReencodeTest, ADestinationThatCannotBeWrittenEndsWithAnErrorResult) {
    qbtest::SourceMovie m;
    m.frames = 4;
    const std::string source = dir.file("source.mov");
    ASSERT_TRUE(qbtest::makeSourceMovie(source, m));
    const std::string notAFolder = dir.file("notAFolder");
    qbtest::writeBytes(notAFolder, {'k', 'e', 'e', 'p'});

    QBHDReencodePipe pipe;
    qbtest::PipeWatcher watcher;
    pipe.setDelegate(&watcher);
    ASSERT_TRUE(pipe.startRender(12, parameters(source, notAFolder + "/clip.mov")));
    ASSERT_TRUE(watcher.waitForEnd());
    pipe.cleanup();
    EXPECT_TRUE(watcher.endStream);
    const auto result = pipe.conversionResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result->find(kConversionFilePathCreated)->text(), "");
    EXPECT_FALSE(*result->find(kConversionDiskFullFlag)->boolean());
    EXPECT_FALSE(pipe.createdPath());
    EXPECT_NE(pipe.conversionError().find("cannot create"), std::string::npos) << pipe.conversionError();
    EXPECT_EQ(qbtest::readBytes(notAFolder), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
}

}  // namespace

namespace {

// Kills its own process when `killAt` frames have passed the writer.
class KillingWatcher : public qbtest::PipeWatcher {
public:
    int killAt = 0;
    void renderPipeDidInputFrame(QBConversionPipe& pipe) override {
        qbtest::PipeWatcher::renderPipeDidInputFrame(pipe);
        if (frames == killAt) ::raise(SIGKILL);
    }
};

qb::Value reencodeParameters(const std::string& source, const std::string& destination) {
    return qb::Dictionary{{kSourceFilePath, source}, {kDestinationFolder, destination}, {kEncodeQuality, 5},
                          {kConvertAudio, 1},       {kAudioTrackCount, 1}};
}

}  // namespace

// The conversion that is killed: this program started again on this test alone (a fork of a
// process whose pools hold threads would not run), with its orders in the environment.
TEST(ReencodeKilled, Child) {
    const char* source = std::getenv("QB_KILL_SOURCE");
    const char* destination = std::getenv("QB_KILL_DESTINATION");
    const char* at = std::getenv("QB_KILL_AT");
    if (!source || !destination || !at) GTEST_SKIP() << "run by ReencodeTest.AKilledConversionLeavesNoDebrisAfterTheNextRun";
    QBHDReencodePipe pipe;
    KillingWatcher watcher;
    watcher.killAt = std::atoi(at);
    pipe.setDelegate(&watcher);
    if (pipe.startRender(12, reencodeParameters(source, destination))) watcher.waitForEnd();
    std::_Exit(3);  // not killed: the parent fails
}

// A conversion killed at any point leaves nothing named like a finished clip; the next one
// into the same folder takes the name, is whole, and leaves nothing of the dead one behind.
TEST_F(ReencodeTest, AKilledConversionLeavesNoDebrisAfterTheNextRun) {
    qbtest::SourceMovie m;
    m.frames = 30;
    const std::string source = dir.file("source.mov");
    ASSERT_TRUE(qbtest::makeSourceMovie(source, m));
    // Up to a few frames before the end: later, the writer may finish first.
    for (const int killAt : {1, 2, 5, 10, 15, 20, 25}) {
        SCOPED_TRACE("killed after frame " + std::to_string(killAt));
        const std::string out = dir.file("out" + std::to_string(killAt));
        std::filesystem::create_directory(out);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("QB_KILL_SOURCE", source.c_str(), 1);
            ::setenv("QB_KILL_DESTINATION", (out + "/clip.mov").c_str(), 1);
            ::setenv("QB_KILL_AT", std::to_string(killAt).c_str(), 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execl("/proc/self/exe", "child", "--gtest_filter=ReencodeKilled.Child", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the conversion was not killed there";
        for (const std::string& name : qbtest::filesIn(out)) EXPECT_EQ(name.front(), '.') << name;

        QBHDReencodePipe pipe;
        qbtest::PipeWatcher watcher;
        pipe.setDelegate(&watcher);
        ASSERT_TRUE(pipe.startRender(12, reencodeParameters(source, out + "/clip.mov")));
        ASSERT_TRUE(watcher.waitForEnd());
        pipe.cleanup();
        ASSERT_TRUE(pipe.createdPath());
        EXPECT_EQ(*pipe.createdPath(), out + "/clip.mov");
        EXPECT_EQ(qbtest::filesIn(out), std::vector<std::string>{"clip.mov"});
        EXPECT_EQ(qbtest::streamOf(qbtest::probe(out + "/clip.mov"), "video").value("nb_frames", ""),
                  std::to_string(m.frames));
    }
}
