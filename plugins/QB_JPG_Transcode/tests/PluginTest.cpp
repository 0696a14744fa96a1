// The still-sequence plug-in, loaded through the bundle loader: its class answers, and
// sequences converted through its pipe checked against ffmpeg's own decode of the stills.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "codec/QBHDCodec.h"
#include "libs/movieio/MovieReader64.h"
#include "libs/runtime/FourCC.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/sources/testing/StillFixtures.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBPluginLoader.h"
#include "plugins/testing/PluginUnderTest.h"
#include "libs/transcode/testing/Fixtures.h"

namespace {

using namespace qb::transcode;
namespace fs = std::filesystem;

ConversionPluginClass& plugin() { return qbtest::loadedPlugin("QB_JPG_Transcode"); }

// ffmpeg's decode of the stills PREFIX0001.JPG ... of a folder, as "2vuy" frames.
std::vector<std::uint8_t> ffmpegStills(const fs::path& folder, const std::string& prefix, const std::string& raw) {
    return qbtest::ffmpegUYVY((folder / (prefix + "%04d.JPG")).string(), raw, "-start_number 1");
}

class JpgPluginTest : public ::testing::Test {
protected:
    qbtest::ScratchDir dir;

    std::shared_ptr<qb::sources::StillSequenceSource> sourceFor(const fs::path& still) {
        auto s = std::make_shared<qb::sources::StillSequenceSource>();
        s->descriptionOf(still);
        EXPECT_TRUE(s->OpenQuickTimeFile(still, [](float) { return true; }));
        return s;
    }

    // Converts one sequence (or a pair); the created movie's path, or empty. `beforeStart`
    // runs once the sources' movies are built.
    std::string convert(const fs::path& still, std::string* error, const fs::path& leftStill = {},
                        const std::function<void()>& beforeStart = {}, qb::Dictionary range = {}) {
        auto reader = sourceFor(still);
        QBConversionPipe::MediaSources sources{reader};
        range[kSourceFilePath] = qb::Array{qb::Value(still.string())};
        qb::Dictionary parameters{
            {"right", std::move(range)},
            {kDestinationFolder, dir.file("converted.mov")},
            {kEncodeQuality, 5},
            {kClipMetadata, *reader->descriptionOf(still).find(kClipMetadata)},
        };
        if (!leftStill.empty()) {
            sources.push_back(sourceFor(leftStill));
            parameters["left"] = qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(leftStill.string())}}};
        }
        auto pipe = plugin().conversionPipeFor(sources);
        if (!pipe) return {};
        if (beforeStart) beforeStart();
        return qbtest::runConversion(*pipe, std::move(parameters), error);
    }
};

TEST_F(JpgPluginTest, LoadsThroughTheLoaderAndAnswersTheContract) {
    ConversionPluginClass& p = plugin();
    EXPECT_EQ(p.className(), "QB_JPG_Transcode");
    EXPECT_EQ(p.menuItemName(), "JPEG Image Sequence...");
    EXPECT_EQ(p.allowableInputFileTypes(), qb::Value(qb::Array{qb::Value("JPG")}));
    EXPECT_NE(p.fileFilter(), nullptr);
    const fs::path folder = dir.file("100ZORVI");
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", 3));
    const qb::Value d = p.descriptionFor(folder / "ZORV0002.JPG");
    EXPECT_EQ(d.find(kClipFrameCount)->toInt64(), 3);
    EXPECT_EQ(d.find(kFileIsValidZorvi)->toInt64(), 1);

    // The plug-in does no matching: the clip lists are left as they are.
    auto filter = p.fileFilter();
    qb::Value left("untouched"), right("untouched");
    std::optional<PluginAlert> alert;
    EXPECT_FALSE(filter->processURLs(qb::Array{qb::Value(folder.string())}, &left, &right, &alert));
    EXPECT_EQ(left, qb::Value("untouched"));
    EXPECT_EQ(right, qb::Value("untouched"));

    // A pipe without sources is made, but refuses to start and says why.
    auto empty = p.conversionPipeFor({});
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->startRender(12, qb::Dictionary{{kDestinationFolder, dir.file("none.mov")}}));
    EXPECT_FALSE(empty->conversionError().empty());
}

// Every still becomes one frame, in order, matching ffmpeg's decode of it; a still that no
// longer decodes leaves a gap, and the frames queued behind it at the end are still written.
TEST_F(JpgPluginTest, ConvertsASequenceStillForStill) {
    const fs::path folder = dir.file("100ZORVI");
    constexpr int kStills = 10, kWidth = 64, kHeight = 48;
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", kStills));
    const std::vector<std::uint8_t> reference = ffmpegStills(folder, "ZORV", dir.file("reference.uyvy"));
    const std::size_t frameBytes = std::size_t(kWidth) * 2 * kHeight;
    ASSERT_EQ(reference.size(), frameBytes * kStills);

    for (const std::optional<int> broken : {std::optional<int>(), std::optional<int>(7)}) {
        SCOPED_TRACE(broken ? "still 8 broken" : "all stills");
        std::string error;
        const std::string created = convert(folder / "ZORV0001.JPG", &error, {}, [&] {
            // Damaged after the clip's movie was made: it reads, but does not decode.
            if (broken) qbtest::writeBytes((folder / "ZORV0008.JPG").string(), {0xFF, 0xD8, 0xFF, 0xD9});
        });
        ASSERT_FALSE(created.empty()) << error;
        int width = 0, height = 0;
        const auto frames = qbtest::decodedFrames(created, &width, &height);
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        std::vector<int> expected;
        for (int i = 0; i < kStills; ++i)
            if (i != broken) expected.push_back(i);
        ASSERT_EQ(frames.size(), expected.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::uint8_t* ref = &reference[std::size_t(expected[i]) * frameBytes];
            const double own = qbtest::psnr(frames[i].data(), ref, frameBytes);
            EXPECT_GT(own, 30.0) << "frame " << i;
            // A neighbour matches worse: the order is right.
            const int other = expected[i] == 0 ? 1 : expected[i] - 1;
            EXPECT_GT(own, qbtest::psnr(frames[i].data(), &reference[std::size_t(other) * frameBytes], frameBytes))
                << "frame " << i;
        }
        const std::string probe = qbtest::run(
            "ffprobe -v error -select_streams v -show_entries stream=r_frame_rate,nb_frames -of "
            "csv=p=0 '" + created + "'");
        EXPECT_NE(probe.find("30000/1001," + std::to_string(expected.size())), std::string::npos) << probe;
        fs::remove(created);
    }
}

// An in point (less its handle) and an out point (plus its handle) keep those stills only.
TEST_F(JpgPluginTest, ARangeKeepsItsStills) {
    const fs::path folder = dir.file("100ZORVI");
    constexpr int kStills = 9, kWidth = 64, kHeight = 48;
    ASSERT_TRUE(stilltest::makeStills(folder, "ZORV", kStills));
    const std::vector<std::uint8_t> reference = ffmpegStills(folder, "ZORV", dir.file("reference.uyvy"));
    const std::size_t frameBytes = std::size_t(kWidth) * 2 * kHeight;
    ASSERT_EQ(reference.size(), frameBytes * kStills);
    std::string error;
    const std::string created = convert(folder / "ZORV0001.JPG", &error, {}, {},
                                        {{kInPointFrameNumber, 4}, {kInHandleSize, 1}, {kOutPointFrameNumber, 6}});
    ASSERT_FALSE(created.empty()) << error;
    int width = 0, height = 0;
    const auto frames = qbtest::decodedFrames(created, &width, &height);
    ASSERT_EQ(frames.size(), 4u);
    qbtest::expectFramesMatch(frames, reference, frameBytes, 3);
}

// A left and a right sequence become one stereo movie, each channel its own camera's stills.
TEST_F(JpgPluginTest, ConvertsAStereoPairEyeForEye) {
    const fs::path leftDir = dir.file("100_3D_L"), rightDir = dir.file("100_3D_R");
    constexpr int kStills = 4, kWidth = 64, kHeight = 48;
    ASSERT_TRUE(stilltest::makeStills(leftDir, "3D_L", kStills, stilltest::CameraExif{}, 1, kWidth, kHeight));
    // Another pattern for the right eye: the eyes differ.
    ASSERT_TRUE(stilltest::makeStills(rightDir, "3D_R", kStills, stilltest::CameraExif{}, 1, kWidth, kHeight, "JPG",
                                      "testsrc"));
    const auto leftRef = ffmpegStills(leftDir, "3D_L", dir.file("left.uyvy"));
    const auto rightRef = ffmpegStills(rightDir, "3D_R", dir.file("right.uyvy"));
    const std::size_t frameBytes = std::size_t(kWidth) * 2 * kHeight;
    ASSERT_EQ(leftRef.size(), frameBytes * kStills);
    ASSERT_EQ(rightRef.size(), frameBytes * kStills);

    std::string error;
    const std::string created = convert(rightDir / "3D_R0001.JPG", &error, leftDir / "3D_L0001.JPG");
    ASSERT_FALSE(created.empty()) << error;
    int width = 0, height = 0;
    const auto first = qbtest::decodedFrames(created, &width, &height, false);
    const auto second = qbtest::decodedFrames(created, &width, &height, true);
    ASSERT_EQ(first.size(), std::size_t(kStills));
    ASSERT_EQ(second.size(), std::size_t(kStills));
    qbtest::expectFramesMatch(first, leftRef, frameBytes);
    qbtest::expectFramesMatch(second, rightRef, frameBytes);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_LT(qbtest::psnr(second[i].data(), &leftRef[i * frameBytes], frameBytes), 30.0) << "the eyes differ " << i;
}

}  // namespace
