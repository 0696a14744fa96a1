// The camera-movie plug-in, loaded through the bundle loader: its class answers, the loader's
// refusals, and conversions checked against ffmpeg's own decode of the camera movie.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "codec/QBHDCodec.h"
#include "libs/movieio/MovieReader64.h"
#include "libs/runtime/FourCC.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/tests/CameraFixtures.h"
#include "libs/transcode/ConversionParameterKeys.h"
#include "libs/transcode/QBPluginLoader.h"
#include "libs/transcode/tests/Fixtures.h"

namespace {

using namespace qb::transcode;
namespace fs = std::filesystem;

ConversionPluginClass& plugin() {
    static ConversionPluginClass* loaded = [] {
        std::string error;
        auto p = loadConversionPlugin("QB_ZORVI_MOV_Transcode", &error);
        EXPECT_TRUE(p) << error;
        return p ? p->pluginClass : nullptr;
    }();
    if (!loaded) throw std::runtime_error("the plug-in did not load");
    return *loaded;
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string infoPlist(const std::string& signature, const std::string& principal) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleSignature</key><string>" + signature + "</string>"
           "<key>NSPrincipalClass</key><string>" + principal + "</string></dict></plist>\n";
}

// Frames of a converted movie decoded by our codec to "2vuy".
std::vector<std::vector<std::uint8_t>> decodedFrames(const std::string& path, int* width, int* height) {
    std::vector<std::vector<std::uint8_t>> frames;
    CQuickTimeVideoReader* reader = nullptr;
    if (QTVFileOpen(&reader, path.c_str()) != kQTVSuccess) return frames;
    std::uint32_t count = 0;
    QTVGetVideoFrameCount(reader, &count);
    QBHD_Decoder* decoder = nullptr;
    QBHD_OpenDecoder(&decoder, nullptr);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        if (QTVReadVideoSampleAtIndex(reader, std::int32_t(i), &data, &size) != kQTVSuccess) break;
        QBHD_PixelFormat f = 0;
        if (QBHD_PrepareToDecode(decoder, 0, 0, qb::runtime::k2vuy, 1, 0, data, size, width, height, &f) == 0) {
            std::vector<std::uint8_t> out(std::size_t(*width) * 2 * *height);
            if (QBHD_DecodeSample(decoder, data, size, out.data(), *width * 2) == 0) frames.push_back(std::move(out));
        }
        std::free(data);
    }
    QBHD_CloseDecoder(decoder);
    QTVReadFileClose(reader);
    return frames;
}

double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

class ZorviPluginTest : public ::testing::Test {
protected:
    qbtest::ScratchDir dir;

    // Converts one clip; the created movie's path, or empty.
    std::string convert(const std::string& source, const qb::Value& right, std::string* error = nullptr) {
        auto reader = std::make_shared<qb::sources::MovieSource>();
        reader->descriptionOf(source);
        auto pipe = plugin().conversionPipeFor({reader});
        if (!pipe) return {};
        qbtest::PipeWatcher watcher;
        pipe->setDelegate(&watcher);
        const qb::Value parameters = qb::Dictionary{
            {"right", right},
            {kDestinationFolder, dir.file("converted.mov")},
            {kEncodeQuality, 5},
            {kClipMetadata, *reader->descriptionOf(source).find(kClipMetadata)},
        };
        EXPECT_TRUE(pipe->startRender(12, parameters));
        EXPECT_TRUE(watcher.waitForEnd());
        pipe->cleanup();
        if (error) *error = pipe->conversionError();
        return pipe->createdPath().value_or("");
    }
};

TEST_F(ZorviPluginTest, LoadsThroughTheLoaderAndAnswersTheContract) {
    ConversionPluginClass& p = plugin();
    EXPECT_EQ(p.className(), "QB_ZORVI_Transcode");
    EXPECT_EQ(p.menuItemName(), "Zorvi Pairs...");
    EXPECT_EQ(p.allowableInputFileTypes(), qb::Value(qb::Array{qb::Value("MP4")}));
    EXPECT_EQ(p.conversionPipeFor({}), nullptr);
    EXPECT_NE(p.fileFilter(), nullptr);
    const std::string movie = dir.file("ZORV0001.MOV");
    ASSERT_TRUE(cameratest::makeCameraMovie(movie, {.frames = 4}));
    EXPECT_EQ(p.descriptionFor(movie).find(kFileIsValidZorvi)->toInt64(), 1);
}

TEST_F(ZorviPluginTest, TheLoaderRefusesUnsignedBundlesAndLooksOnlyInItsFolders) {
    const fs::path data = dir.file("data"), folder = data / "Quorbeam/PlugIns";
    writeText(folder / "Unsigned.plugin/Contents/Info.plist", infoPlist("abcd", "X"));
    writeText(folder / "Nameless.plugin/Contents/Info.plist", infoPlist("quor", ""));
    writeText(folder / "Empty.plugin/Contents/Info.plist", infoPlist("quor", "Empty"));
    std::string error;
    EXPECT_FALSE(principalClassOfBundle(folder / "Unsigned.plugin", &error));
    EXPECT_NE(error.find("quor"), std::string::npos) << error;
    EXPECT_FALSE(principalClassOfBundle(folder / "Nameless.plugin", &error));
    EXPECT_EQ(principalClassOfBundle(folder / "Empty.plugin", &error), "Empty");

    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const auto folders = pluginSearchFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), folder), folders.end());
    EXPECT_FALSE(loadConversionPlugin("Unsigned", &error));
    EXPECT_FALSE(loadConversionPlugin("Empty", &error)) << "signed, but no module";
    EXPECT_FALSE(loadConversionPlugin("../data/Quorbeam/PlugIns/Empty", &error));
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

// A mono clip with B-frames and audio: every frame arrives (those still inside the decoder at
// the end included), in order, matching ffmpeg's decode of the same movie.
TEST_F(ZorviPluginTest, ConvertsAMonoClipFrameForFrame) {
    const std::string movie = dir.file("ZORV0002.MOV");
    cameratest::CameraMovie m;
    m.frames = 20;
    ASSERT_TRUE(cameratest::makeCameraMovie(movie, m));
    const std::string raw = dir.file("reference.uyvy");
    int rc = 0;
    qbtest::run("ffmpeg -nostdin -v error -y -i '" + movie + "' -f rawvideo -pix_fmt uyvy422 '" + raw + "'", &rc);
    ASSERT_EQ(rc, 0);
    const std::vector<std::uint8_t> reference = qbtest::readBytes(raw);

    std::string error;
    const std::string created = convert(movie,
                                        qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(movie)}},
                                                       {kConvertAudio, 1},
                                                       {kAudioTrackCount, 1}},
                                        &error);
    ASSERT_FALSE(created.empty()) << error;
    int width = 0, height = 0;
    const auto frames = decodedFrames(created, &width, &height);
    ASSERT_EQ(width, m.width);
    ASSERT_EQ(height, m.height);
    const std::size_t frameBytes = std::size_t(width) * 2 * height;
    ASSERT_EQ(frames.size(), std::size_t(m.frames));
    ASSERT_EQ(reference.size(), frameBytes * m.frames);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GT(psnr(frames[i].data(), &reference[i * frameBytes], frameBytes), 30.0) << "frame " << i;
        // A neighbour matches worse: the order is right.
        if (i > 0) {
            EXPECT_GT(psnr(frames[i].data(), &reference[i * frameBytes], frameBytes),
                      psnr(frames[i].data(), &reference[(i - 1) * frameBytes], frameBytes))
                << "frame " << i;
        }
    }
    // ffprobe reads the audio we wrote.
    const std::string probe =
        qbtest::run("ffprobe -v error -select_streams a -show_entries stream=sample_rate,channels -of csv=p=0 '" +
                    created + "'");
    EXPECT_NE(probe.find("48000,2"), std::string::npos) << probe;
}

// An in point keeps the frames from it on; the decoder needs the ones before it only as
// references.
TEST_F(ZorviPluginTest, AnInPointStartsTheMovieThere) {
    const std::string movie = dir.file("ZORV0003.MOV");
    cameratest::CameraMovie m;
    m.width = 64;
    m.height = 48;
    m.frames = 80;
    m.audio = false;
    ASSERT_TRUE(cameratest::makeCameraMovie(movie, m));
    const std::string raw = dir.file("reference.uyvy");
    int rc = 0;
    qbtest::run("ffmpeg -nostdin -v error -y -i '" + movie + "' -f rawvideo -pix_fmt uyvy422 '" + raw + "'", &rc);
    ASSERT_EQ(rc, 0);
    const std::vector<std::uint8_t> reference = qbtest::readBytes(raw);
    std::string error;
    const std::string created = convert(movie,
                                        qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(movie)}},
                                                       {kInPointFrameNumber, 65},
                                                       {kOutPointFrameNumber, 74}},
                                        &error);
    ASSERT_FALSE(created.empty()) << error;
    int width = 0, height = 0;
    const auto frames = decodedFrames(created, &width, &height);
    ASSERT_EQ(frames.size(), 10u);
    const std::size_t frameBytes = std::size_t(width) * 2 * height;
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_GT(psnr(frames[i].data(), &reference[(65 + i) * frameBytes], frameBytes), 30.0) << "frame " << i;
}

}  // namespace
