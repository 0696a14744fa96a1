// The camera-movie plug-in, loaded through the bundle loader: its class answers, the loader's
// refusals, and conversions checked against ffmpeg's own decode of the camera movie.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "codec/QBHDCodec.h"
#include "libs/movieio/MovieReader64.h"
#include "libs/movieio/testing/Probe.h"
#include "libs/runtime/FourCC.h"
#include "libs/runtime/videoFrame.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBPluginLoader.h"
#include "libs/transcode/QBSpatialResample.h"
#include "plugins/testing/PluginUnderTest.h"
#include "libs/transcode/testing/Fixtures.h"

namespace {

using namespace qb::transcode;
namespace fs = std::filesystem;

ConversionPluginClass& plugin() { return qbtest::loadedPlugin("QB_ZORVI_MOV_Transcode"); }

// Creates the folders above the file first, since the bundles written here do not exist yet. The
// temporary stream closes at the end of its statement, so the file is complete on return.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A property list with just the two entries that the refusal test varies: the signature and the
// principal class.
std::string infoPlist(const std::string& signature, const std::string& principal) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleSignature</key><string>" + signature + "</string>"
           "<key>NSPrincipalClass</key><string>" + principal + "</string></dict></plist>\n";
}

// Gives each test its own scratch folder, so the fixed movie names used below cannot collide
// between tests. convert runs a whole conversion through the loaded plug-in, and makePair lays out
// the two folders of a stereo pair.
class ZorviPluginTest : public ::testing::Test {
protected:
    qbtest::ScratchDir dir;

    // Converts one clip; the created movie's path, or empty.
    std::string convert(const std::string& source, const qb::Value& right, std::string* error = nullptr,
                        const std::string& leftSource = "", qb::Dictionary extra = {}) {
        auto reader = std::make_shared<qb::sources::MovieSource>();
        reader->descriptionOf(source);
        // The right or only camera comes first and the left second, the order in which withSources
        // takes them.
        QBConversionPipe::MediaSources sources{reader};
        if (!leftSource.empty()) {
            auto left = std::make_shared<qb::sources::MovieSource>();
            left->descriptionOf(leftSource);
            sources.push_back(left);
            // A "left" entry passed in by the test is kept, so that a test can give the left eye a
            // range of its own.
            if (!extra.count("left")) extra["left"] = qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(leftSource)}}};
        }
        auto pipe = plugin().conversionPipeFor(sources);
        if (!pipe) return {};
        qb::Dictionary parameters{
            {"right", right},
            {kDestinationFolder, dir.file("converted.mov")},
            {kEncodeQuality, 5},
            {kClipMetadata, *reader->descriptionOf(source).find(kClipMetadata)},
        };
        // Applied last, so a test can replace the defaults above as well as add to them.
        for (auto& [k, v] : extra) parameters[k] = v;
        return qbtest::runConversion(*pipe, std::move(parameters), error);
    }

    // A pair in the two cameras' folders: the left movie silent, the right one with its tone
    // and another picture. False when either cannot be made.
    bool makePair(cameratest::CameraMovie m, const std::string& rightPattern, std::string& left, std::string& right) {
        // Both movies have the same file name and differ by folder. The settings are taken by
        // value, so the changes to audio and pattern below do not reach the caller's copy.
        const fs::path leftDir = dir.file("100_3D_L"), rightDir = dir.file("100_3D_R");
        fs::create_directories(leftDir);
        fs::create_directories(rightDir);
        left = (leftDir / "ZORV0001.MOV").string();
        right = (rightDir / "ZORV0001.MOV").string();
        m.audio = false;
        if (!cameratest::makeCameraMovie(left, m)) return false;
        m.pattern = rightPattern;
        m.audio = true;
        return cameratest::makeCameraMovie(right, m);
    }
};

TEST_F(ZorviPluginTest, LoadsThroughTheLoaderAndAnswersTheContract) {
    ConversionPluginClass& p = plugin();
    EXPECT_EQ(p.className(), "QB_ZORVI_Transcode");
    EXPECT_EQ(p.menuItemName(), "Zorvi Pairs...");
    EXPECT_EQ(p.allowableInputFileTypes(), qb::Value(qb::Array{qb::Value("MP4")}));
    // An empty source list must give no pipe, as withSources returns null for it.
    EXPECT_EQ(p.conversionPipeFor({}), nullptr);
    EXPECT_NE(p.fileFilter(), nullptr);
    const std::string movie = dir.file("ZORV0001.MOV");
    // Four frames are enough, since the movie is described and not converted.
    ASSERT_TRUE(cameratest::makeCameraMovie(movie, {.frames = 4}));
    EXPECT_EQ(p.descriptionFor(movie).find(kFileIsValidZorvi)->toInt64(), 1);
}

TEST_F(ZorviPluginTest, TheLoaderRefusesUnsignedBundlesAndLooksOnlyInItsFolders) {
    const fs::path data = dir.file("data"), folder = data / "Quorbeam/PlugIns";
    // The three bundles differ in one respect each: a wrong signature, an empty principal class,
    // and a valid property list with no module beside it.
    writeText(folder / "Unsigned.plugin/Contents/Info.plist", infoPlist("abcd", "X"));
    writeText(folder / "Nameless.plugin/Contents/Info.plist", infoPlist("quor", ""));
    writeText(folder / "Empty.plugin/Contents/Info.plist", infoPlist("quor", "Empty"));
    std::string error;
    EXPECT_FALSE(principalClassOfBundle(folder / "Unsigned.plugin", &error));
    // The message must name the signature that was expected, not just refuse.
    EXPECT_NE(error.find("quor"), std::string::npos) << error;
    EXPECT_FALSE(principalClassOfBundle(folder / "Nameless.plugin", &error));
    // Only the property list is needed for this answer, so the bundle passes here and fails
    // further down, when its module is to be loaded.
    EXPECT_EQ(principalClassOfBundle(folder / "Empty.plugin", &error), "Empty");

    // The variable belongs to the whole process, so it is put back at the end. Its text is copied
    // because the pointer from getenv may not survive the setenv below.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const auto folders = pluginSearchFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), folder), folders.end());
    EXPECT_FALSE(loadConversionPlugin("Unsigned", &error));
    EXPECT_FALSE(loadConversionPlugin("Empty", &error)) << "signed, but no module";
    EXPECT_FALSE(loadConversionPlugin("../data/Quorbeam/PlugIns/Empty", &error));
    // A variable that was not set is removed again, as an empty one would not be the same state.
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

// A bundle, its Contents or its module linked from a plug-in folder to somewhere else is not
// loaded from there: the loader goes on to the build tree's own bundle.
TEST_F(ZorviPluginTest, TheLoaderFollowsNoLinkOutOfItsFolders) {
    const std::string name = "QB_ZORVI_MOV_Transcode";
    const fs::path built = fs::path(QB_PLUGIN_BUILD_DIR) / (name + ".plugin");
    // The test relies on the built bundle: it is the target of the links and the one the loader
    // has to fall back to.
    ASSERT_TRUE(fs::exists(built / "Contents/Info.plist"));
    const fs::path module = built / "Contents/Linux" / ("lib" + name + ".so");
    enum Link { kBundle, kContents, kModule };
    for (const Link link : {kBundle, kContents, kModule}) {
        // Each kind of link gets a data folder of its own, so that nothing left by one case can
        // affect the next.
        const fs::path data = dir.file("links" + std::to_string(int(link))), folder = data / "Quorbeam/PlugIns";
        const fs::path bundle = folder / (name + ".plugin");
        fs::create_directories(folder);
        if (link == kBundle) {
            fs::create_directory_symlink(built, bundle);
        } else if (link == kContents) {
            fs::create_directories(bundle);
            fs::create_directory_symlink(built / "Contents", bundle / "Contents");
        } else {
            // Here the folders and the property list are real and the module alone is a link, so a
            // check of the bundle's own path would not notice it.
            fs::create_directories(bundle / "Contents/Linux");
            fs::copy_file(built / "Contents/Info.plist", bundle / "Contents/Info.plist");
            fs::create_symlink(module, bundle / "Contents/Linux" / module.filename());
        }
        std::string error;
        // resolveBundle is given this one folder and must fail, while loadConversionPlugin below
        // searches the other folders too and must succeed.
        EXPECT_FALSE(resolveBundle(folder, name, &error)) << int(link);
        const char* old = std::getenv("XDG_DATA_HOME");
        const std::string saved = old ? old : "";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        const auto loaded = loadConversionPlugin(name, &error);
        // Restored before the assertion, because a failing ASSERT returns from the test at once
        // and would leave the changed variable to the tests after it.
        if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        ASSERT_TRUE(loaded) << error;
        EXPECT_EQ(loaded->bundle, fs::canonical(built)) << int(link);
    }
    // Links that stay inside the folder are followed.
    const fs::path folder = dir.file("inside"), real = folder / "Real.plugin";
    fs::create_directories(real / "Contents/Linux");
    fs::copy_file(built / "Contents/Info.plist", real / "Contents/Info.plist");
    fs::copy_file(module, real / "Contents/Linux" / module.filename());
    // The target is relative and so resolved against the folder holding the link, which keeps it
    // inside.
    fs::create_directory_symlink("Real.plugin", folder / (name + ".plugin"));
    std::string error;
    const auto found = resolveBundle(folder, name, &error);
    ASSERT_TRUE(found) << error;
    // The result carries the resolved path, so it is compared with the real bundle and not with
    // the name of the link.
    EXPECT_EQ(found->bundle, fs::canonical(real));
    EXPECT_EQ(found->module, fs::canonical(real / "Contents/Linux" / module.filename()));
}

// A mono clip with B-frames and audio: every frame arrives (those still inside the decoder at
// the end included), in order, matching ffmpeg's decode of the same movie.
TEST_F(ZorviPluginTest, ConvertsAMonoClipFrameForFrame) {
    const std::string movie = dir.file("ZORV0002.MOV");
    cameratest::CameraMovie m;
    m.frames = 20;
    ASSERT_TRUE(cameratest::makeCameraMovie(movie, m));
    // The reference is ffmpeg's pictures one after another in a single buffer; picture i starts at
    // i * frameBytes.
    const std::vector<std::uint8_t> reference = qbtest::ffmpegUYVY(movie, dir.file("reference.uyvy"));
    ASSERT_FALSE(reference.empty());

    std::string error;
    const std::string created = convert(movie,
                                        qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(movie)}},
                                                       {kConvertAudio, 1},
                                                       {kAudioTrackCount, 1}},
                                        &error);
    ASSERT_FALSE(created.empty()) << error;
    int width = 0, height = 0;
    const auto frames = qbtest::decodedFrames(created, &width, &height);
    ASSERT_EQ(width, m.width);
    ASSERT_EQ(height, m.height);
    // UYVY takes 2 bytes a pixel.
    const std::size_t frameBytes = std::size_t(width) * 2 * height;
    // Both sizes are asserted before the comparison, because the loops below index the reference
    // by the converted frame's number.
    ASSERT_EQ(frames.size(), std::size_t(m.frames));
    ASSERT_EQ(reference.size(), frameBytes * m.frames);
    qbtest::expectFramesMatch(frames, reference, frameBytes);
    // A neighbour matches worse: the order is right.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(qbtest::psnr(frames[i].data(), &reference[i * frameBytes], frameBytes),
                  qbtest::psnr(frames[i].data(), &reference[(i - 1) * frameBytes], frameBytes))
            << "frame " << i;
    // ffprobe reads the audio we wrote.
    const std::string probe =
        qbtest::run("ffprobe -v error -select_streams a -show_entries stream=sample_rate,channels -of csv=p=0 '" +
                    created + "'");
    // The converted audio is expected at 48000 samples a second in two channels.
    EXPECT_NE(probe.find("48000,2"), std::string::npos) << probe;
}

// An in point keeps the frames from it on; the decoder needs the ones before it only as
// references.
TEST_F(ZorviPluginTest, AnInPointStartsTheMovieThere) {
    const std::string movie = dir.file("ZORV0003.MOV");
    cameratest::CameraMovie m;
    m.width = 64;
    m.height = 48;
    // Longer than the range on both sides, so that 65 frames have to be left out before it and 5
    // after it.
    m.frames = 80;
    m.audio = false;
    ASSERT_TRUE(cameratest::makeCameraMovie(movie, m));
    const std::vector<std::uint8_t> reference = qbtest::ffmpegUYVY(movie, dir.file("reference.uyvy"));
    ASSERT_FALSE(reference.empty());
    std::string error;
    const std::string created = convert(movie,
                                        qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(movie)}},
                                                       {kInPointFrameNumber, 65},
                                                       {kOutPointFrameNumber, 74}},
                                        &error);
    ASSERT_FALSE(created.empty()) << error;
    int width = 0, height = 0;
    const auto frames = qbtest::decodedFrames(created, &width, &height);
    // Both ends belong to the range: 74 - 65 + 1 = 10.
    ASSERT_EQ(frames.size(), 10u);
    const std::size_t frameBytes = std::size_t(width) * 2 * height;
    // The offset 65 sets the first converted frame against picture 65 of the reference.
    qbtest::expectFramesMatch(frames, reference, frameBytes, 65);
}

// A range ends on its own last picture, whether that picture is stored after later ones
// (B-frames) or not: every converted frame is ffmpeg's picture of the same source frame, and
// matches it better than its neighbours.
TEST_F(ZorviPluginTest, AnOutPointEndsTheMovieOnItsLastPicture) {
    struct Case { int bframes, in, out; };
    // Two neighbouring out points move the last picture by one place within the B-frame pattern.
    // The third case starts at the very first frame, and the last has no reordering at all.
    for (const Case c : {Case{2, 5, 34}, Case{2, 5, 35}, Case{3, 0, 29}, Case{0, 5, 34}}) {
        SCOPED_TRACE(testing::Message() << "B-frames " << c.bframes << ", " << c.in << ".." << c.out);
        const std::string movie = dir.file("ZORV0006.MOV");
        cameratest::CameraMovie m;  // at this size every picture differs from its neighbours
        m.frames = 48;
        m.audio = false;
        m.bframes = c.bframes;
        ASSERT_TRUE(cameratest::makeCameraMovie(movie, m));
        const std::vector<std::uint8_t> reference = qbtest::ffmpegUYVY(movie, dir.file("reference.uyvy"));
        const std::size_t frameBytes = std::size_t(m.width) * 2 * m.height;
        ASSERT_EQ(reference.size(), frameBytes * m.frames);
        std::string error;
        const std::string created = convert(movie,
                                            qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(movie)}},
                                                           {kInPointFrameNumber, c.in},
                                                           {kOutPointFrameNumber, c.out}},
                                            &error);
        ASSERT_FALSE(created.empty()) << error;
        int width = 0, height = 0;
        const auto frames = qbtest::decodedFrames(created, &width, &height);
        // The count comes first: a range ending one picture early or late fails here, before the
        // pictures are compared.
        ASSERT_EQ(frames.size(), std::size_t(c.out - c.in + 1));
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const std::size_t source = std::size_t(c.in) + k;
            const double own = qbtest::psnr(frames[k].data(), &reference[source * frameBytes], frameBytes);
            // A floor on the match itself; being better than the neighbours would not be enough if
            // all three were poor.
            EXPECT_GT(own, 30.0) << "frame " << k;
            // For source frame 0 the unsigned subtraction wraps round to a huge number, which the
            // bound below rejects together with the frame past the end.
            for (const std::size_t other : {source - 1, source + 1}) {
                if (other < std::size_t(m.frames)) {
                    EXPECT_GT(own, qbtest::psnr(frames[k].data(), &reference[other * frameBytes], frameBytes))
                        << "frame " << k << " against source frame " << other;
                }
            }
        }
        // Every case converts to the same destination name, so the movie is removed before the
        // next one.
        fs::remove(created);
    }
}

std::string probedTimeCode(const std::string& movie) {
    // Asks for the bare value of the video stream's tag; the line end that ffprobe adds is cut off
    // below.
    std::string tc = qbtest::run("ffprobe -v error -select_streams v:0 -show_entries stream_tags=timecode -of csv=p=0 '" +
                                 movie + "'");
    while (!tc.empty() && (tc.back() == '\n' || tc.back() == '\r')) tc.pop_back();
    return tc;
}

// "HH:MM:SS:FF" (any separator) moved on by `frames` at 30 frames a second, in the source's
// separators; the clips here stay inside a minute, where drop-frame counting drops nothing.
std::string advanced(const std::string& tc, int frames) {
    // The text must be exactly 11 characters for the fixed positions below. Any other length gives
    // a text that equals no time code, so the comparison fails and shows what was read.
    if (tc.size() != 11) return "bad time code " + tc;
    // Counts everything in frames: "00:00:10:29" moved on by 2 is 10 * 30 + 29 + 2 = 331, which is
    // written back as "00:00:11:01".
    int total = ((std::stoi(tc.substr(0, 2)) * 60 + std::stoi(tc.substr(3, 2))) * 60 + std::stoi(tc.substr(6, 2))) * 30 +
                std::stoi(tc.substr(9, 2)) + frames;
    char text[16];
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d%c%02d", total / 108000, tc[2], total / 1800 % 60, tc[5],
                  total / 30 % 60, tc[8], total % 30);
    return text;
}

// The converted movie starts at the source's time code (moved on by an in point), and every
// sample's "TIMC" and "UFRM" count from there, whether the source has B-frames or not.
TEST_F(ZorviPluginTest, TheTimeCodeStartsAtTheSourcesFirstFrame) {
    struct Case { int bframes, inPoint; };
    // Plain order, B-frames, and B-frames with an in point: the first picture stored is not the
    // first one shown once frames are dropped or reordered.
    for (const Case c : {Case{0, 0}, Case{2, 0}, Case{2, 9}}) {
        SCOPED_TRACE(testing::Message() << "B-frames " << c.bframes << ", in point " << c.inPoint);
        const std::string movie = dir.file("ZORV0004.MOV");
        cameratest::CameraMovie m;
        // Small pictures will do, because this test looks at time codes and counts and not at the
        // image.
        m.width = 64;
        m.height = 48;
        m.frames = 16;
        m.audio = false;
        m.bframes = c.bframes;
        ASSERT_TRUE(cameratest::makeCameraMovie(movie, m));
        const std::string source = probedTimeCode(movie);
        ASSERT_EQ(source.size(), 11u) << source;
        qb::Dictionary right{{kSourceFilePath, qb::Array{qb::Value(movie)}}};
        // With 0 the key is left out altogether, so those cases run without a range and not with a
        // range from 0.
        if (c.inPoint) right[kInPointFrameNumber] = c.inPoint;
        std::string error;
        const std::string created = convert(movie, qb::Value(std::move(right)), &error);
        ASSERT_FALSE(created.empty()) << error;
        EXPECT_EQ(probedTimeCode(created), advanced(source, c.inPoint));

        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, created.c_str()), kQTVSuccess);
        std::uint32_t count = 0;
        QTVGetVideoFrameCount(reader, &count);
        // The in point shortens the movie: 16 frames from in point 9 leave 7.
        EXPECT_EQ(count, std::uint32_t(m.frames - c.inPoint));
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* data = nullptr;
            std::uint32_t size = 0;
            // The reader allocates the sample, and the loop frees it after its metadata has been
            // compared.
            ASSERT_EQ(QTVReadVideoSampleAtIndex(reader, std::int32_t(i), &data, &size), kQTVSuccess);
            QBHD_Metadata* meta = nullptr;
            ASSERT_EQ(QBHD_OpenMetadata(&meta), 0);
            const void* timc = nullptr;
            const void* ufrm = nullptr;
            std::uint32_t timcSize = 0, ufrmSize = 0;
            // The metadata is looked up inside the sample's own bytes, so the sample must stay
            // allocated until the values have been copied out.
            EXPECT_EQ(QBHD_InitSampleMetadata(meta, 0, data, size), 0);
            ASSERT_EQ(QBHD_FindMetadata(meta, qbtest::tupleTag("TIMC"), nullptr, &timc, &timcSize), 0);
            ASSERT_EQ(QBHD_FindMetadata(meta, qbtest::tupleTag("UFRM"), nullptr, &ufrm, &ufrmSize), 0);
            std::string stamped(static_cast<const char*>(timc), timcSize);
            // Cuts the text at its first zero byte, so that padding after the time code does not
            // spoil the comparison.
            stamped = stamped.c_str();
            std::uint32_t number = 0;
            // Copied bytewise, because a value inside the sample need not be aligned for a 32-bit
            // read.
            std::memcpy(&number, ufrm, 4);
            std::string want = advanced(source, c.inPoint + int(i));
            // The stamp in the sample has a colon before the frames whatever separator the source
            // uses there, so the expected text is adjusted to it.
            want[8] = ':';
            EXPECT_EQ(stamped, want) << "sample " << i;
            // Numbers count from 0 at the source's first picture: with in point 9 the first sample
            // carries 9.
            EXPECT_EQ(number, std::uint32_t(c.inPoint) + i) << "sample " << i;
            QBHD_CloseMetadata(meta);
            std::free(data);
        }
        QTVReadFileClose(reader);
        fs::remove(created);
    }
}

// A pair from the two cameras' folders becomes one stereo movie: each channel matches its own
// camera's movie; a pair shot upside down has its eyes exchanged and each picture turned
// (mirrored both ways) at its own size. The audio is the right camera's.
TEST_F(ZorviPluginTest, ConvertsAStereoPairEyeForEye) {
    std::string left, right;
    cameratest::CameraMovie m;
    m.frames = 12;
    // The two cameras get different pictures, so an exchange of the eyes cannot go unnoticed.
    ASSERT_TRUE(makePair(m, "smptebars", left, right));
    const auto leftRef = qbtest::ffmpegUYVY(left, dir.file("left.uyvy"));
    const auto rightRef = qbtest::ffmpegUYVY(right, dir.file("right.uyvy"));
    // Mirroring both ways is a turn by 180 degrees; ffmpeg makes these references from the same
    // movies.
    const auto leftTurned = qbtest::ffmpegUYVY(left, dir.file("leftTurned.uyvy"), "", "hflip,vflip");
    const auto rightTurned = qbtest::ffmpegUYVY(right, dir.file("rightTurned.uyvy"), "", "hflip,vflip");
    const std::size_t frameBytes = std::size_t(m.width) * 2 * m.height;
    ASSERT_EQ(leftRef.size(), frameBytes * m.frames);
    ASSERT_EQ(rightRef.size(), frameBytes * m.frames);
    ASSERT_EQ(leftTurned.size(), frameBytes * m.frames);
    ASSERT_EQ(rightTurned.size(), frameBytes * m.frames);

    for (bool upsideDown : {false, true}) {
        SCOPED_TRACE(upsideDown ? "upside down" : "upright");
        qb::Dictionary extra;
        // Both flips together stand for the pair mounted upside down; the upright pass sets
        // neither.
        if (upsideDown) extra = {{kRDCImageFlipVertical, 1}, {kRDCImageFlipHorizontal, 1}};
        std::string error;
        const std::string created = convert(right,
                                            qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(right)}},
                                                           {kConvertAudio, 1},
                                                           {kAudioTrackCount, 1}},
                                            &error, left, extra);
        ASSERT_FALSE(created.empty()) << error;
        int width = 0, height = 0;
        // The last argument selects the channel of the stereo movie: false the first, true the
        // second.
        const auto first = qbtest::decodedFrames(created, &width, &height, false);
        const auto second = qbtest::decodedFrames(created, &width, &height, true);
        ASSERT_EQ(first.size(), std::size_t(m.frames));
        ASSERT_EQ(second.size(), std::size_t(m.frames));
        // Upright, the first channel is the left camera. Upside down it is the right camera's
        // picture turned, and the second channel is the left camera's.
        const auto& firstRef = upsideDown ? rightTurned : leftRef;
        const auto& secondRef = upsideDown ? leftTurned : rightRef;
        qbtest::expectFramesMatch(first, firstRef, frameBytes);
        qbtest::expectFramesMatch(second, secondRef, frameBytes);
        // The turned reference has to win by more than 10 dB, a distance that coding loss alone
        // should not produce.
        if (upsideDown) {
            // Not the camera's picture as it stands: it was turned.
            for (std::size_t i = 0; i < first.size(); ++i)
                EXPECT_LT(qbtest::psnr(first[i].data(), &rightRef[i * frameBytes], frameBytes),
                          qbtest::psnr(first[i].data(), &rightTurned[i * frameBytes], frameBytes) - 10)
                    << "frame " << i;
        }
        const std::string probe = qbtest::run(
            "ffprobe -v error -select_streams a -show_entries stream=channels -of csv=p=0 '" + created + "'");
        // The left movie was made without audio, so the two channels found here come from the
        // right camera.
        EXPECT_NE(probe.find("2"), std::string::npos) << probe;
        // Removed so that the second pass can write under the same name.
        fs::remove(created);
    }
}

// A stereo job resized, flipped and thinned out by a skip count: each eye's pictures are
// ffmpeg's scaled and flipped frames of its camera's movie, every (skip + 1)th from the in point,
// at the source's rate; the eyes are exchanged as for a pair mounted upside down.
TEST_F(ZorviPluginTest, AStereoJobIsResizedFlippedAndSkipped) {
    std::string left, right;
    cameratest::CameraMovie m;
    m.width = 320;
    m.height = 180;
    m.frames = 30;
    ASSERT_TRUE(makePair(m, "testsrc", left, right));  // moving, as the other eye's picture
    const int width = 192, height = 108, in = 3, out = 26, skip = 2;
    // Rounded up: 26 - 3 + 1 = 24 frames with a step of 3 give (24 + 2) / 3 = 8, the source frames
    // 3, 6 and so on to 24.
    const std::size_t expected = std::size_t(out - in + 1 + skip) / (skip + 1);

    // Both eyes get the same range and differ in their file alone, so their frames stay in step.
    auto eye = [&](const std::string& path) {
        return qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(path)}},
                              {kInPointFrameNumber, in},
                              {kOutPointFrameNumber, out},
                              {kConvertAudio, 1},
                              {kAudioTrackCount, 1}};
    };
    // Brings its own "left" entry, which convert then leaves as it is.
    qb::Dictionary extra{{"left", eye(left)},
                         {kRDCImageSizeEnable, 1},
                         {kRDCResizedWidth, width},
                         {kRDCResizedHeight, height},
                         {kRDCImageFlipHorizontal, 1},
                         {kRDCImageFlipVertical, 1},
                         {kFrameSkipCount, skip}};
    std::string error;
    const std::string created = convert(right, eye(right), &error, left, extra);
    ASSERT_FALSE(created.empty()) << error;

    const auto video = qbtest::streamOf(qbtest::probe(created), "video");
    EXPECT_EQ(video.value("width", 0), width);
    EXPECT_EQ(video.value("height", 0), height);
    EXPECT_EQ(video.value("nb_frames", ""), std::to_string(expected));
    // Skipping makes the movie shorter but must not change its frame rate.
    EXPECT_EQ(video.value("r_frame_rate", ""), m.rate);

    const std::string scale = "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bilinear";
    const std::size_t frameBytes = std::size_t(width) * 2 * height;
    struct Eye { const char* name; std::string source; bool secondChannel; };
    // The flips exchange the eyes, so the right camera is looked for in the first channel and the
    // left camera in the second.
    for (const Eye& e : {Eye{"right camera", right, false}, Eye{"left camera", left, true}}) {
        SCOPED_TRACE(e.name);
        const auto flipped = qbtest::ffmpegUYVY(e.source, dir.file("flipped.uyvy"), "", scale + ",hflip,vflip");
        const auto upright = qbtest::ffmpegUYVY(e.source, dir.file("upright.uyvy"), "", scale);
        ASSERT_EQ(flipped.size(), frameBytes * m.frames);
        int w = 0, h = 0;
        const auto frames = qbtest::decodedFrames(created, &w, &h, e.secondChannel);
        ASSERT_EQ(frames.size(), expected);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            // Frame k of the result is source frame 3 + 3k. The last one, k = 7, is frame 24, so
            // its neighbour 25 in the comparison below still lies within the 30 frames of the
            // reference.
            const std::size_t at = (in + k * (skip + 1)) * frameBytes;
            const double near = qbtest::psnr(frames[k].data(), &flipped[at], frameBytes);
            EXPECT_GT(near, 30.0) << "frame " << k;
            // The unflipped picture must fall at least 10 dB behind, which shows that the flip
            // took place.
            EXPECT_LT(qbtest::psnr(frames[k].data(), &upright[at], frameBytes), near - 10) << "frame " << k;
            // The neighbouring source frame matches worse: the right frames were kept.
            EXPECT_LT(qbtest::psnr(frames[k].data(), &flipped[at + frameBytes], frameBytes), near) << "frame " << k;
        }
    }
}

// Fisheye removal reaches the camera's pictures: the lens is read from the metadata the
// decoded frames carry, so each converted frame is the resample stage's warp of ffmpeg's
// decode of the clip, far from the unwarped picture.
TEST_F(ZorviPluginTest, FisheyeRemovalWarpsTheCamerasPictures) {
    const std::string movie = dir.file("ZORV0005.MOV");
    cameratest::CameraMovie m;
    m.width = 640;
    m.height = 480;  // a size this camera's lens (model and field of view in its atoms) is corrected at
    m.frames = 6;
    m.audio = false;
    ASSERT_TRUE(cameratest::makeCameraMovie(movie, m));
    const auto reference = qbtest::ffmpegUYVY(movie, dir.file("reference.uyvy"));
    const std::size_t frameBytes = std::size_t(m.width) * 2 * m.height;
    ASSERT_EQ(reference.size(), frameBytes * m.frames);

    std::string error;
    // No left source is given, and fisheye removal is the one setting added to the defaults.
    const std::string created = convert(movie, qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(movie)}}}, &error,
                                        "", {{kRDCFisheyeRemovalEnable, 1}});
    ASSERT_FALSE(created.empty()) << error;
    int width = 0, height = 0;
    const auto frames = qbtest::decodedFrames(created, &width, &height);
    ASSERT_EQ(frames.size(), std::size_t(m.frames));
    ASSERT_EQ(width, m.width);

    using namespace qb::runtime;
    // The stage is used here without its loop: it gets empty pipes, and its frame function is
    // called directly to make the expected picture.
    QBSpatialResample warp{PipeIn{}, PipeOut{}};
    warp.initParameters(PipePayload::make(qb::Value(qb::Dictionary{{kRDCFisheyeRemovalEnable, 1}})));
    qb::sources::MovieSource describer;
    // The same clip metadata that convert passes in, so both sides work from the same lens data.
    const qb::Value clip = *describer.descriptionOf(movie).find(kClipMetadata);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        tVFInfo info;
        info.width = info.trackWidth = std::uint32_t(m.width);
        info.height = std::uint32_t(m.height);
        info.metadata = qb::Dictionary{{"clipMetadata", clip}};
        auto picture = std::make_shared<videoFrame>(info);
        const std::uint8_t* at = &reference[i * frameBytes];
        // The frame takes over its buffer, so it is given a copy and the reference stays intact
        // for the comparison below.
        picture->addFieldNoCopy(std::vector<std::uint8_t>(at, at + frameBytes), k2vuy);
        const auto warped = warp.processCreateFrame(PipePayload(picture)).share<videoFrame>();
        // Getting the same picture back would mean that nothing was corrected, and the comparison
        // after it would then prove nothing.
        ASSERT_TRUE(warped && warped != picture) << "the lens has a correction at this size";
        const double near = qbtest::psnr(frames[i].data(), warped->getImage(), frameBytes);
        EXPECT_GT(near, 30.0) << "frame " << i;
        // The unwarped picture must be at least 6 dB worse, so a conversion that left out the
        // correction fails here.
        EXPECT_LT(qbtest::psnr(frames[i].data(), at, frameBytes), near - 6) << "frame " << i;
    }
    warp.cleanup();
}

// Where a movie's 'mdat' body lies: its first byte and its length (0 when there is none).
std::pair<std::uint64_t, std::uint64_t> mdatBody(const std::string& path) {
    // Walks the top-level boxes, each starting with a 4-byte size that counts its 8-byte header,
    // followed by a 4-byte type.
    const std::vector<std::uint8_t> b = qbtest::readBytes(path);
    for (std::uint64_t at = 0; at + 8 <= b.size();) {
        const std::uint64_t size = cameratest::getU32(b, std::size_t(at));
        // The file format gives sizes 0 and 1 a special meaning, which this helper does not
        // follow; stopping here also keeps a size of 0 from looping for ever.
        if (size < 8) break;
        // The length is held to the bytes really in the file and leaves out the header: a box at
        // 32 of size 5000 gives 40 and 4992.
        if (std::memcmp(&b[std::size_t(at) + 4], "mdat", 4) == 0) return {at + 8, std::min<std::uint64_t>(size, b.size() - at) - 8};
        at += size;
    }
    return {0, 0};
}

// A stretch in the middle of a movie's media overwritten with zeros, as a bad block leaves it: the
// samples still read, but the decoder refuses the pictures there. No movie comes of it, and the
// error says how many frames of which file were lost.
TEST_F(ZorviPluginTest, ADamagedMiddleFailsTheConversionNamingTheLostFrames) {
    const std::string movie = dir.file("ZORV0007.MOV");
    cameratest::CameraMovie m;
    m.frames = 90;
    ASSERT_TRUE(cameratest::makeCameraMovie(movie, m));
    const auto [start, length] = mdatBody(movie);
    // Makes sure there is a body to damage, since a movie without one would give a length of 0.
    ASSERT_GT(length, 1000u);
    // Zeroes an eighth of the body from its middle on: of 80000 bytes, those from 40000 up to
    // 50000. notrunc keeps dd from cutting off the rest of the file, and the sample tables outside
    // the body stay whole.
    qbtest::run("dd if=/dev/zero of='" + movie + "' bs=1 seek=" + std::to_string(start + length / 2) + " count=" +
                std::to_string(length / 8) + " conv=notrunc status=none");
    std::string error;
    const std::string created = convert(movie,
                                        qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(movie)}},
                                                       {kConvertAudio, 1},
                                                       {kAudioTrackCount, 1}},
                                        &error);
    EXPECT_EQ(created, "");
    // The number lost depends on how the damage falls and is not checked. The total is all 90
    // frames, as no range was set, and the file is named without its folder.
    EXPECT_NE(error.find("of the 90 frames of ZORV0007.MOV could not be decoded"), std::string::npos) << error;
    // The source is the one file that may remain, so a partly written movie would show up here.
    EXPECT_EQ(qbtest::filesIn(dir.file("")), (std::vector<std::string>{"ZORV0007.MOV"})) << "a movie was left";
}

// The clip's file emptied and taken away part-way (its card pulled): the conversion fails, says
// so of that file, and leaves no movie.
TEST_F(ZorviPluginTest, AClipTakenAwayPartWayFailsTheConversion) {
    // The clip lies in a folder of its own that can be removed whole, which is why the scratch
    // folder must be empty at the end.
    const std::string movie = dir.file("card/ZORV0008.MOV");
    fs::create_directories(dir.file("card"));
    cameratest::CameraMovie m;
    // Long enough that frames remain to be read when the file disappears after the third one.
    m.frames = 240;
    m.audio = false;
    ASSERT_TRUE(cameratest::makeCameraMovie(movie, m));
    auto reader = std::make_shared<qb::sources::MovieSource>();
    reader->descriptionOf(movie);
    // The pipe is built by hand and not through convert, because the watcher has to be attached
    // before the start.
    auto pipe = plugin().conversionPipeFor({reader});
    ASSERT_TRUE(pipe);
    qbtest::PipeWatcher watcher;
    watcher.onFrame = [&](int frames) {
        // Acts at exactly the third frame, so the file is taken away once.
        if (frames != 3) return;
        // Emptied, and gone with its folder.
        std::FILE* held = std::fopen(movie.c_str(), "r+");
        ASSERT_TRUE(held);
        fs::remove_all(dir.file("card"));
        // The handle was opened before the removal and still reaches the file, so a source that
        // also holds it open finds no more data. Removing the name alone would let such a source
        // read on to the end.
        EXPECT_EQ(ftruncate(fileno(held), 0), 0);
        std::fclose(held);
    };
    pipe->setDelegate(&watcher);
    ASSERT_TRUE(pipe->startRender(12, qb::Dictionary{
                                          {"right", qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(movie)}}}},
                                          {kDestinationFolder, dir.file("converted.mov")},
                                          {kClipMetadata, *reader->descriptionOf(movie).find(kClipMetadata)},
                                      }));
    // The conversion has to end by itself after the loss, before cleanup is called.
    ASSERT_TRUE(watcher.waitForEnd());
    pipe->cleanup();
    EXPECT_EQ(pipe->createdPath(), std::nullopt);
    const std::string error = pipe->conversionError();
    // The wording is "could not be read", unlike the decoder's "could not be decoded": the loss
    // must be reported as one of reading, out of all 240 frames.
    EXPECT_NE(error.find("of the 240 frames of ZORV0008.MOV could not be read"), std::string::npos) << error;
    EXPECT_NE(error.find("no longer there"), std::string::npos) << error;
    // Shows that the file went while the conversion was still under way; a full count would mean
    // that it came too late to test anything.
    EXPECT_LT(watcher.frames, 240);
    EXPECT_TRUE(qbtest::filesIn(dir.file("")).empty()) << "a movie was left";
}

}  // namespace
