// Exports judged by outside tools: ffprobe counts and describes what we wrote, ffmpeg decodes
// the H.264 movies, and our own decoder reads the intermediate-codec samples' tuples. Every
// frame of the playlists is a solid colour whose red byte encodes its index, so a frame that
// lands in the wrong place shows.
#include "engine/export/testing/ExportNotices.h"
#include "engine/export/testing/ExportReadback.h"
#include "codec/testing/MovieFixtures.h"
#include "engine/render/testing/PipelineTestSupport.h"
#include "libs/common/testing/FileSizeLimit.h"

#include "codec/QBHDCodec.h"
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/export/QBMediaPlayerEncoderAudibleUncompressed.h"
#include "engine/export/QBMediaPlayerEncoderWorkerPool.h"
#include "engine/export/QBMediaPlayerExporter.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterH264MOV.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV.h"
#include "engine/render/QBMediaPlayerVisualizer.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "platform/taskqueue/TaskPool.h"
#include "libs/movieio/MovieReader64.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <future>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

using namespace pipelinetest;
using Standard = QBMediaPlayerPlayListStandard;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kWidth = 64, kHeight = 36;

// Red byte of frame f.
unsigned redOf(unsigned f) { return 20 + 4 * (f % 58); }

// `frames` one-frame solid colours at 25 frames a second, 48 kHz sound.
std::unique_ptr<Standard> colourSteps(unsigned frames, unsigned soundRate = 48000)
{
    std::unique_ptr<Standard> p(Standard::Create(kWidth, kHeight, 1, 25, soundRate, 1.0));
    for (unsigned i = 0; i < frames; ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(redOf(i) / 255.0, 0.5, 0.25, 1, 1, 1, 25));
        EXPECT_EQ(p->SetPlayListEntryVisual(s.get(), 0, i, true, nullptr), 0u);
    }
    return p;
}


struct Export {
    std::shared_ptr<ExportReceiver> receiver = std::make_shared<ExportReceiver>();
    QBMediaPlayerExporter exporter;

    explicit Export(QBMediaPlayerExporterEncoderFileWriter* target, QBMediaPlayerPlayList* playList)
    {
        EXPECT_EQ(exporter.SetPlayList(playList), 0u);
        EXPECT_EQ(exporter.SetEncoderFileWriter(target), 0u);
        EXPECT_EQ(exporter.AddExportFinishedNotificationRequest(
                      GlobalCallerCallType_uint32_t_Procedure(receiver, GlobalCallerExportFinished)),
                  0u);
        EXPECT_EQ(exporter.AddNormalizedExportProgressNotificationRequest(
                      GlobalCallerCallType_double_Procedure(receiver, GlobalCallerNormalizedExportProgress)),
                  0u);
        EXPECT_EQ(exporter.AddFrameIndexExportProgressNotificationRequest(
                      GlobalCallerCallType_uint32_t_Procedure(receiver, GlobalCallerFrameIndexExportProgress)),
                  0u);
    }
    std::optional<unsigned> run()
    {
        if (exporter.Export() != 0) return std::nullopt;
        const auto status = receiver->await();
        // The finish notice comes just before the exporter counts as idle.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (exporter.IsExporting() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return status;
    }
};

std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV> qbhdTarget(const fs::path& file)
{
    auto t = std::make_unique<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV>(
        'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_RGB444, 0, 5, QBMediaPlayerEnums::BitDepth16, 2, 1,
        QBMediaPlayerEnums::EndianLittle);
    EXPECT_TRUE(t->IsValid());
    EXPECT_EQ(t->SetFileName(file.string()), 0u);
    return t;
}

std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterH264MOV> h264Target(const fs::path& file)
{
    auto t = std::make_unique<QBMediaPlayerExporterEncoderFileWriterH264MOV>(1, 25, 250000,
                                                                             QBMediaPlayerEnums::BitDepth16, 2, 1,
                                                                             QBMediaPlayerEnums::EndianLittle);
    EXPECT_TRUE(t->IsValid());
    EXPECT_EQ(t->SetFileName(file.string()), 0u);
    return t;
}

// Files in the folder other than `keep`: temporaries an export must not leave behind.
std::vector<fs::path> others(const fs::path& dir, const fs::path& keep = {})
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != keep) found.push_back(e.path());
    return found;
}

// The red byte of every decoded frame of an H.264 movie, from the centre pixel.
std::vector<unsigned> decodedReds(const fs::path& movie, unsigned width, unsigned height)
{
    std::vector<unsigned> reds;
    for (const Bytes& f : ffmpegFrames(movie, width, height)) reds.push_back(unsigned(centreOf(f, width, height)[2]));
    return reds;
}

// A long playlist (three colours of 2000 frames each) that cannot run out before a cancel or
// an error raised at its first frames reaches the exporter.
std::unique_ptr<Standard> longPlaylist()
{
    std::unique_ptr<Standard> p(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
    for (unsigned i = 0; i < 3; ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(0.2 * i, 0.5, 0.25, 1, 2000, 1, 25));
        EXPECT_EQ(p->SetPlayListEntryVisual(s.get(), 0, i, true, nullptr), 0u);
    }
    return p;
}

class ExportTest : public ExportScratchTest {};

}  // namespace

TEST_F(ExportTest, IntermediateMovieHoldsEveryFrameInOrderWithItsTuplesAndPCM)
{
    auto playlist = colourSteps(40);
    unsigned in = 0, outPoint = 0;
    ASSERT_EQ(playlist->GetFrameIndexPointIn(&in), 0u);
    ASSERT_EQ(playlist->GetFrameIndexPointOut(&outPoint), 0u);
    const fs::path movie = out_ / "export.mov";
    auto target = qbhdTarget(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    EXPECT_EQ(others(out_, movie), std::vector<fs::path>{}) << "no temporary is left";

    const unsigned frames = outPoint - in + 1;
    EXPECT_NE(probe(movie, "-select_streams v:0 -count_packets -show_entries stream=codec_tag_string,nb_read_packets,"
                           "r_frame_rate,width,height")
                  .find("codec_tag_string=QBHD\nwidth=64\nheight=36\nr_frame_rate=25/1\nnb_read_packets=" +
                        std::to_string(frames)),
              std::string::npos)
        << probe(movie, "-show_streams");
    EXPECT_EQ(probe(movie, "-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels"),
              "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
    // 40 frames at 25 a second are 76800 sound frames: three blocks of 24000 and one of 4800.
    EXPECT_EQ(probe(movie, "-select_streams a:0 -show_entries stream=duration_ts"), "duration_ts=76800\n");

    // Each sample is its own frame: its 'UFRM' is its index and its colour that frame's.
    CQuickTimeVideoReader* reader = nullptr;
    ASSERT_EQ(QTVFileOpen(&reader, movie.c_str()), 0);
    QBHD_Decoder* decoder = nullptr;
    QBHD_Metadata* metadata = nullptr;
    ASSERT_EQ(QBHD_OpenDecoder(&decoder, nullptr), 0);
    ASSERT_EQ(QBHD_OpenMetadata(&metadata), 0);
    std::vector<std::uint8_t> guid;
    for (unsigned f = 0; f < frames; ++f) {
        uint8_t* sample = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(QTVReadVideoSampleAtIndex(reader, int32_t(f), &sample, &size), 0) << f;
        ASSERT_EQ(QBHD_InitSampleMetadata(metadata, 0, sample, size), 0);
        const void* value = nullptr;
        uint32_t valueSize = 0;
        ASSERT_EQ(QBHD_FindMetadata(metadata, 0x4D524655, nullptr, &value, &valueSize), 0) << "UFRM";
        EXPECT_EQ(*static_cast<const std::uint32_t*>(value), in + f);
        ASSERT_EQ(QBHD_FindMetadata(metadata, 0x44495547, nullptr, &value, &valueSize), 0) << "GUID";
        std::vector<std::uint8_t> g(static_cast<const std::uint8_t*>(value),
                                    static_cast<const std::uint8_t*>(value) + valueSize);
        if (f == 0) guid = g;
        EXPECT_EQ(g, guid) << "one GUID per export";
        int w = 0, h = 0;
        QBHD_PixelFormat fmt = 0;
        ASSERT_EQ(QBHD_PrepareToDecode(decoder, 0, 0, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', 1, 0, sample, size, &w,
                                       &h, &fmt),
                  0);
        std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
        ASSERT_EQ(QBHD_DecodeSample(decoder, sample, size, pixels.data(), w * 4), 0);
        EXPECT_NEAR(pixels[(std::size_t(h / 2) * w + w / 2) * 4 + 2], redOf(in + f), 2) << "frame " << f;
        free(sample);
    }
    QBHD_CloseMetadata(metadata);
    QBHD_CloseDecoder(decoder);
    QTVReadFileClose(reader);

    std::lock_guard l(e.receiver->mutex);
    ASSERT_FALSE(e.receiver->frames.empty());
    EXPECT_EQ(e.receiver->frames.back(), outPoint - in);
    EXPECT_DOUBLE_EQ(e.receiver->normalized.back(), 1.0);
}

TEST_F(ExportTest, H264MovieDecodesCleanlyWithEveryFrameIncludingTheTrailingBFrames)
{
    // A point in and out inside the playlist: exactly that range lands in the movie.
    auto playlist = colourSteps(48);
    ASSERT_EQ(playlist->SetFrameIndexPointIn(5), 0u);
    ASSERT_EQ(playlist->SetFrameIndexPointOut(41), 0u);
    const fs::path movie = out_ / "export.mov";
    auto target = h264Target(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    EXPECT_EQ(others(out_, movie), std::vector<fs::path>{});

    EXPECT_EQ(probe(movie, "-select_streams v:0 -count_frames -show_entries stream=codec_name,width,height,"
                           "r_frame_rate,nb_read_frames,has_b_frames"),
              "codec_name=h264\nwidth=64\nheight=36\nhas_b_frames=2\nr_frame_rate=25/1\nnb_read_frames=37\n");
    EXPECT_EQ(probe(movie, "-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels"),
              "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
    EXPECT_EQ(run("ffmpeg -v error -i '" + movie.string() + "' -f null - 2>&1"), "") << "decodes cleanly";

    const auto reds = decodedReds(movie, kWidth, kHeight);
    ASSERT_EQ(reds.size(), 37u);
    for (unsigned f = 0; f < reds.size(); ++f) EXPECT_NEAR(reds[f], redOf(5 + f), 6) << "frame " << f;
}

TEST_F(ExportTest, CutsTrimsAndSpeedLandOnTheirSourceFrames)
{
    // A clip whose every frame is its own colour, used twice: trimmed to its frames 5 to 14,
    // then cut to the whole clip at double speed.
    const fs::path clip = dir_.path() / "clip.mov";
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = 30;
    ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
    std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
    QBMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(clip.string(), &info), 0u);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> trimmed(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(clip.string(), info, true, nullptr));
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> fast(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(clip.string(), info, true, nullptr));
    ASSERT_TRUE(trimmed && fast);
    ASSERT_EQ(trimmed->SetFrameIndexPointIn(5), 0u);
    ASSERT_EQ(trimmed->SetFrameIndexPointOut(14), 0u);
    ASSERT_EQ(fast->SetSpeed(2.0), 0u);
    ASSERT_EQ(playlist->SetPlayListEntryVisual(trimmed.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(playlist->SetPlayListEntryVisual(fast.get(), 0, 1, true, nullptr), 0u);

    // What the renderer draws for every frame of the playlist is what the movie must hold.
    std::vector<int> expected;
    {
        unsigned in = 0, out = 0;
        ASSERT_EQ(playlist->GetFrameIndexPointIn(&in), 0u);
        ASSERT_EQ(playlist->GetFrameIndexPointOut(&out), 0u);
        QBMediaPlayerRendererVisual renderer(QBMediaPlayerRendererVisual::RenderQualityLanczos);
        ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
        for (unsigned f = in; f <= out; ++f) {
            QBMediaPlayerImageSet set;
            QBMediaPlayerImage* image = nullptr;
            ASSERT_EQ(renderer.GetImageSetSync(f, &set), 0u);
            ASSERT_EQ(set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &image), 0u);
            unsigned w = 0, h = 0;
            image->GetDimensions(&w, &h);
            const Bytes px = pixelsOf(image);
            const std::size_t at = (std::size_t(h / 2) * w + w / 2) * 4;
            expected.push_back(sourceFrameOf({px[at], px[at + 1], px[at + 2]}, spec.frames));
            renderer.ReleaseImages(&set);
        }
    }
    // The fixture is what it claims: the trimmed part steps by one, the fast one by two.
    const auto cut = std::find(expected.begin() + 1, expected.end(), 0);
    ASSERT_NE(cut, expected.end()) << "the second entry starts at its first frame";
    EXPECT_GE(expected.front(), 5);
    for (auto it = expected.begin() + 1; it != cut; ++it) EXPECT_EQ(*it - *(it - 1), 1);
    for (auto it = cut + 1; it != expected.end(); ++it) EXPECT_EQ(*it - *(it - 1), 2);
    EXPECT_EQ(expected.back(), 28);

    const fs::path movie = out_ / "cuts.mov";
    auto target = qbhdTarget(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    std::vector<int> shown;
    for (const auto& c : decodedColours(movie)) shown.push_back(sourceFrameOf(c, spec.frames));
    EXPECT_EQ(shown, expected);
}

// Clips of 30 and 60 frames a second cut together on a 29.97 grid: each lasts its nearest whole
// number of frames, trimmed to its source frames [in, out); from each cut every source frame
// shows from the first (every other one of the 60), none passed over; and the movie holds, frame
// for frame, what the player draws.
TEST_F(ExportTest, ClipsOfOtherRatesOnANtscGridShowEveryFrameFromEachCut)
{
    const fs::path thirty = dir_.path() / "thirty.mov", sixty = dir_.path() / "sixty.mov";
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = 60, spec.timeScale = 30;
    ASSERT_TRUE(qbfixture::writeMovie(thirty.string(), spec));
    spec.timeScale = 60;
    ASSERT_TRUE(qbfixture::writeMovie(sixty.string(), spec));
    std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1001, 30000, 48000, 1.0));
    struct Cut {
        const fs::path* file;
        unsigned in, out;  // source frames; out 0 leaves the clip whole
    } cuts[] = {{&thirty, 0, 0}, {&thirty, 10, 50}, {&sixty, 0, 0}};
    std::vector<std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo>> clips;
    for (const Cut& c : cuts) {
        QBMediaPlayerFileInfoVideoEx info;
        ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(c.file->string(), &info), 0u);
        clips.emplace_back(QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(c.file->string(), info, true, nullptr));
        ASSERT_TRUE(clips.back());
        if (c.out) {
            ASSERT_EQ(clips.back()->SetFrameIndexPointIn(c.in), 0u);
            ASSERT_EQ(clips.back()->SetFrameIndexPointOut(c.out), 0u);
        }
        ASSERT_EQ(playlist->SetPlayListEntryVisual(clips.back().get(), 0, unsigned(clips.size() - 1), true, nullptr), 0u);
    }
    // 60 frames of 30 last 59.94 of 29.97, frames 10 to 50 of them 41, and 60 of 60 29.97.
    unsigned total = 0;
    ASSERT_EQ(playlist->GetTotalNumPlayableFrames(&total), 0u);
    ASSERT_EQ(total, 60u + 41u + 30u);
    std::vector<int> expected;
    for (int f = 0; f < 60; ++f) expected.push_back(f);
    for (int f = 10; f <= 50; ++f) expected.push_back(f);
    for (int f = 0; f < 60; f += 2) expected.push_back(f);

    std::vector<int> drawn;
    {
        QBMediaPlayerRendererVisual renderer(QBMediaPlayerRendererVisual::RenderQualityLanczos);
        ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
        for (unsigned f = 0; f < total; ++f) {
            QBMediaPlayerImageSet set;
            QBMediaPlayerImage* image = nullptr;
            ASSERT_EQ(renderer.GetImageSetSync(f, &set), 0u);
            ASSERT_EQ(set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &image), 0u);
            unsigned w = 0, h = 0;
            image->GetDimensions(&w, &h);
            const Bytes px = pixelsOf(image);
            const std::size_t at = (std::size_t(h / 2) * w + w / 2) * 4;
            drawn.push_back(sourceFrameOf({px[at], px[at + 1], px[at + 2]}, spec.frames));
            renderer.ReleaseImages(&set);
        }
    }
    EXPECT_EQ(drawn, expected);

    const fs::path movie = out_ / "ntsc.mov";
    auto target = std::make_unique<QBMediaPlayerExporterEncoderFileWriterH264MOV>(
        1001, 30000, 250000, QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
    ASSERT_TRUE(target->IsValid());
    ASSERT_EQ(target->SetFileName(movie.string()), 0u);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    EXPECT_EQ(probe(movie, "-select_streams v:0 -count_frames -show_entries stream=r_frame_rate,nb_read_frames"),
              "r_frame_rate=30000/1001\nnb_read_frames=131\n");
    std::vector<int> written;
    for (const Bytes& f : ffmpegFrames(movie, kWidth, kHeight))
        written.push_back(sourceFrameOf(centreOf(f, kWidth, kHeight), spec.frames, 12));
    EXPECT_EQ(written, expected);
}

// A stereo pair exported to the intermediate codec: the codec is prepared for one eye and handed
// the pair (left above right), so each sample holds two channels of one eye's size. Each is
// decoded on its own and compared with its eye, pixel for pixel, at an even and an odd size.
TEST_F(ExportTest, StereoPairsBecomeTwoChannelsEachHoldingItsEye)
{
    const std::vector<std::uint8_t> red = {0, 0, 255, 255}, blue = {255, 0, 0, 255};
    for (const auto [width, height] : {std::pair{160, 90}, std::pair{161, 91}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const fs::path clip = dir_.path() / ("pair" + std::to_string(width) + ".mov");
        qbfixture::MovieSpec spec;
        spec.width = width, spec.height = height, spec.frames = 3;
        spec.leftColour = red, spec.rightColour = blue;
        ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
        std::unique_ptr<Standard> playlist(Standard::Create(unsigned(width), unsigned(height), 1, 25, 48000, 1.0));
        QBMediaPlayerFileInfoVideoEx info;
        ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(clip.string(), &info), 0u);
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> entry(
            QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(clip.string(), info, true, nullptr));
        ASSERT_TRUE(entry);
        ASSERT_EQ(playlist->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr), 0u);

        const fs::path movie = out_ / ("stereo" + std::to_string(width) + ".mov");
        auto target = qbhdTarget(movie);
        ASSERT_EQ(target->SetRenderRequirements(2), 0u);
        Export e(target.get(), playlist.get());
        ASSERT_EQ(e.run(), 0u);

        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, movie.c_str()), 0);
        std::uint32_t count = 0;
        QTVGetVideoFrameCount(reader, &count);
        EXPECT_EQ(count, spec.frames);
        for (std::uint32_t f = 0; f < count; ++f) {
            uint8_t* sample = nullptr;
            uint32_t size = 0;
            ASSERT_EQ(QTVReadVideoSampleAtIndex(reader, int32_t(f), &sample, &size), 0);
            QBHD_SampleHeader header{};
            ASSERT_EQ(QBHD_ParseSampleHeader(sample, size, &header), 0);
            EXPECT_EQ(header.width, std::uint32_t(width));
            EXPECT_EQ(header.height, std::uint32_t(height)) << "each channel is one eye";
            for (const std::int32_t eye : {1, 2}) {
                QBHD_Decoder* decoder = nullptr;
                QBHD_Metadata* active = nullptr;
                ASSERT_EQ(QBHD_OpenDecoder(&decoder, nullptr), 0);
                ASSERT_EQ(QBHD_OpenMetadata(&active), 0);
                ASSERT_EQ(QBHD_InitSampleMetadata(active, 0, sample, size), 0);
                ASSERT_EQ(QBHD_SetActiveMetadata(decoder, active, qbfixture::tagOf("CACT"), 9, &eye, 4), 0);
                int w = 0, h = 0;
                QBHD_PixelFormat fmt = 0;
                ASSERT_EQ(QBHD_PrepareToDecode(decoder, 0, 0, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', 1, 0, sample,
                                               size, &w, &h, &fmt),
                          0);
                ASSERT_EQ(w, width);
                ASSERT_EQ(h, height);
                std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
                ASSERT_EQ(QBHD_DecodeSample(decoder, sample, size, pixels.data(), w * 4), 0);
                const auto& want = eye == 1 ? red : blue;
                int worst = 0;
                for (std::size_t p = 0; p < pixels.size(); p += 4)
                    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(pixels[p + c]) - int(want[c])));
                EXPECT_LE(worst, 2) << "frame " << f << (eye == 1 ? ", left eye" : ", right eye");
                QBHD_CloseMetadata(active);
                QBHD_CloseDecoder(decoder);
            }
            free(sample);
        }
        QTVReadFileClose(reader);
    }
}

TEST_F(ExportTest, SideBySideStereoCarriesTheFramePackingMessageOnEveryFrame)
{
    auto playlist = colourSteps(12);
    const fs::path movie = out_ / "stereo.mov";
    auto target = h264Target(movie);
    ASSERT_EQ(target->SetRenderRequirements(2), 2u) << "stereo pairs are not an H.264 picture";
    ASSERT_EQ(target->SetRenderRequirements(0x10000), 0u);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);

    const std::string frames = probe(movie, "-select_streams v:0 -show_frames -show_entries frame=side_data_list");
    std::size_t count = 0;
    for (std::size_t at = frames.find("Stereo 3D"); at != std::string::npos; at = frames.find("Stereo 3D", at + 1))
        ++count;
    EXPECT_EQ(count, 12u) << frames;
    const std::string info =
        run("ffmpeg -nostdin -v info -i '" + movie.string() + "' -vf showinfo -f null - 2>&1");
    EXPECT_NE(info.find("stereoscopic information: type - side by side"), std::string::npos);
    // The bit-stream filter finds a frame-packing message (SEI payload 45) in every frame,
    // starting with id 0, no cancel, type 3 (side by side): the bytes 0x81 0x81.
    const std::string trace = run("ffmpeg -nostdin -v trace -i '" + movie.string() +
                                  "' -map 0:v -c:v copy -bsf:v trace_headers -f null - 2>&1");
    const std::regex message(R"(last_payload_type_byte\s+00101101 = 45\n.*last_payload_size_byte\s+\d+ = 8\n)"
                             R"(.*payload_byte\[0\]\s+10000001 = 129\n.*payload_byte\[1\]\s+10000001 = 129\n)");
    const auto found = std::distance(std::sregex_iterator(trace.begin(), trace.end(), message), std::sregex_iterator());
    EXPECT_EQ(found, 12) << trace.substr(0, 3000);
}

TEST_F(ExportTest, CancelInTheMiddleLeavesNoMovie)
{
    auto playlist = longPlaylist();
    const fs::path movie = out_ / "cancelled.mov";
    auto target = qbhdTarget(movie);
    Export e(target.get(), playlist.get());
    // Cancel once the first frames were written.
    struct Canceller : GlobalCallerCallTarget, GlobalCallerFrameIndexExportProgressDelegate {
        QBMediaPlayerExporter* exporter = nullptr;
        std::atomic<bool> done{false};
        void frameIndexExportProgressUpdated(unsigned f) override
        {
            if (f >= 3 && !done.exchange(true)) exporter->CancelExport();
        }
    };
    auto canceller = std::make_shared<Canceller>();
    canceller->exporter = &e.exporter;
    ASSERT_EQ(e.exporter.AddFrameIndexExportProgressNotificationRequest(
                  GlobalCallerCallType_uint32_t_Procedure(canceller, GlobalCallerFrameIndexExportProgress)),
              0u);
    ASSERT_EQ(e.run(), 31u);
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_EQ(others(out_), std::vector<fs::path>{});
    EXPECT_EQ(e.exporter.CancelExport(), 28u);
}

// What a movie looks like in its folder while it is exported, as a person who kills the program
// then would find it: hidden and locked beside the destination, which keeps the earlier movie
// until the new one is whole; what a killed export left there went as this one started.
TEST_F(ExportTest, AMovieBeingExportedIsHiddenAndLockedAndTakesItsNameOnlyWhole)
{
    const fs::path movie = out_ / "movie.mov";
    const auto put = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
    const auto bytesOf = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const bool h264 : {false, true}) {
        put(movie, "the earlier movie");
        put(out_ / ".movie.mov.qbexport-Ab3xY9", "a killed export's movie");
        put(out_ / ".movie.mov.qbconv-Zz09aQ", "a killed conversion's movie");
        put(out_ / "movie.mov.qbexport-Ab3xY9", "somebody's file");
        auto playlist = longPlaylist();
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriter> target;
        if (h264)
            target = h264Target(movie);
        else
            target = qbhdTarget(movie);
        Export e(target.get(), playlist.get());
        // Looked at from outside once the first frames are written, then cancelled.
        struct Looker : GlobalCallerCallTarget, GlobalCallerFrameIndexExportProgressDelegate {
            QBMediaPlayerExporter* exporter = nullptr;
            fs::path folder;
            std::atomic<bool> done{false};
            std::set<std::string> seen;
            std::string earlier;
            bool locked = false;
            void frameIndexExportProgressUpdated(unsigned f) override
            {
                if (f < 3 || done.exchange(true)) return;
                for (const auto& entry : fs::directory_iterator(folder)) {
                    const std::string name = entry.path().filename().string();
                    if (name.rfind(".movie.mov.qbexport-", 0) == 0 && name != ".movie.mov.qbexport-Ab3xY9") {
                        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
                        locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                        if (fd >= 0) ::close(fd);
                        seen.insert(".movie.mov.qbexport-" + std::string(name.size() - 20, '?'));
                    } else {
                        seen.insert(name);
                    }
                }
                std::ifstream in(folder / "movie.mov", std::ios::binary);
                earlier.assign(std::istreambuf_iterator<char>(in), {});
                exporter->CancelExport();
            }
        };
        auto looker = std::make_shared<Looker>();
        looker->exporter = &e.exporter;
        looker->folder = out_;
        ASSERT_EQ(e.exporter.AddFrameIndexExportProgressNotificationRequest(
                      GlobalCallerCallType_uint32_t_Procedure(looker, GlobalCallerFrameIndexExportProgress)),
                  0u);
        ASSERT_EQ(e.run(), 31u) << h264;
        EXPECT_EQ(looker->seen, (std::set<std::string>{"movie.mov", "movie.mov.qbexport-Ab3xY9",
                                                        ".movie.mov.qbexport-??????"}))
            << h264;
        EXPECT_TRUE(looker->locked) << "the movie being exported is not locked by its writer";
        EXPECT_EQ(looker->earlier, "the earlier movie") << "the chosen name was taken before the movie was whole";
        EXPECT_EQ(bytesOf(movie), "the earlier movie");
        EXPECT_EQ(others(out_, movie), std::vector<fs::path>{out_ / "movie.mov.qbexport-Ab3xY9"});
        fs::remove(out_ / "movie.mov.qbexport-Ab3xY9");
    }
    // Whole, the new movie takes the chosen name: the person chose to replace the earlier one.
    auto playlist = colourSteps(12);
    auto target = h264Target(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    EXPECT_EQ(others(out_, movie), std::vector<fs::path>{});
    const auto reds = decodedReds(movie, kWidth, kHeight);
    ASSERT_EQ(reds.size(), 12u);
    for (unsigned f = 0; f < reds.size(); ++f) EXPECT_NEAR(reds[f], redOf(f), 6) << "frame " << f;
}

TEST_F(ExportTest, RefusedStartsLeaveNothingBehind)
{
    {
        // The exporter takes 44100 and 48000 Hz only.
        auto playlist = colourSteps(4, 32000);
        auto target = qbhdTarget(out_ / "a.mov");
        Export e(target.get(), playlist.get());
        EXPECT_EQ(e.exporter.Export(), 2u);
    }
    {
        // A range of one frame has no length to report progress over.
        auto playlist = colourSteps(4);
        ASSERT_EQ(playlist->SetFrameIndexPointIn(2), 0u);
        ASSERT_EQ(playlist->SetFrameIndexPointOut(2), 0u);
        auto target = qbhdTarget(out_ / "b.mov");
        Export e(target.get(), playlist.get());
        EXPECT_EQ(e.exporter.Export(), 5u);
    }
    {
        // The intermediate movie takes 44100 and 48000 Hz only: no movie is made.
        auto target = qbhdTarget(out_ / "c.mov");
        ASSERT_EQ(target->SetFrameDimensions(kWidth, kHeight), 0u);
        ASSERT_EQ(target->SetAudioSampleRate(96000), 0u);
        EXPECT_EQ(target->Start(), 2u);
        EXPECT_EQ(target->Stop(), 0u);
    }
    EXPECT_EQ(others(out_), std::vector<fs::path>{});
}

TEST_F(ExportTest, AFrameTheEncoderCannotTakeEndsTheExportWithoutAMovie)
{
    // A picture of the wrong size fails on the codec encoder's worker thread, or at once in the
    // H.264 encoder: the writing ends, Stop does not wait for a frame that never comes and
    // answers the failure, and the movie is not kept.
    for (bool h264 : {false, true}) {
        const fs::path movie = out_ / "failed.mov";
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
        if (h264)
            target = h264Target(movie);
        else
            target = qbhdTarget(movie);
        ASSERT_EQ(target->SetFrameDimensions(kWidth, kHeight), 0u);
        ASSERT_EQ(target->Start(), 0u);
        QBMediaPlayerImage good, bad;
        makeBGRA(&good, kWidth, kHeight);
        makeBGRA(&bad, kWidth / 2, kHeight);
        for (unsigned f = 0; f < 3; ++f) {
            auto* set = new QBMediaPlayerImageSetAsyncPipeline;
            set->SetPlayListFrameIndex(f);
            set->InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, f == 1 ? &bad : &good);
            target->EncodeAndWrite(set, nullptr, 0);
        }
        QBMediaPlayerSampleBuffer stray;
        EXPECT_EQ(target->EncodeVisualComplete(&stray), 34u) << "not in flight";
        EXPECT_EQ(target->Stop(), 5u) << h264;
        EXPECT_FALSE(fs::exists(movie)) << h264;
        EXPECT_EQ(others(out_), std::vector<fs::path>{}) << h264;
    }
}

TEST_F(ExportTest, AnErrorFromTheTargetEndsTheExportWithItsResult)
{
    struct Case {
        unsigned error, result;
    };
    for (const Case c : {Case{31, 31}, Case{5, 30}}) {
        auto playlist = longPlaylist();
        const fs::path movie = out_ / "errored.mov";
        auto target = qbhdTarget(movie);
        Export e(target.get(), playlist.get());
        struct Raiser : GlobalCallerCallTarget, GlobalCallerFrameIndexExportProgressDelegate {
            QBMediaPlayerExporter* exporter = nullptr;
            unsigned error = 0;
            std::atomic<bool> done{false};
            unsigned whileRunning[2] = {0, 0};
            void frameIndexExportProgressUpdated(unsigned f) override
            {
                if (f < 2 || done.exchange(true)) return;
                whileRunning[0] = exporter->ExportAudio(false);
                whileRunning[1] = exporter->Export();
                exporter->ErrorOutExport(error);
            }
        };
        auto raiser = std::make_shared<Raiser>();
        raiser->exporter = &e.exporter;
        raiser->error = c.error;
        ASSERT_EQ(e.exporter.AddFrameIndexExportProgressNotificationRequest(
                      GlobalCallerCallType_uint32_t_Procedure(raiser, GlobalCallerFrameIndexExportProgress)),
                  0u);
        ASSERT_EQ(e.exporter.Export(), 0u);
        EXPECT_EQ(e.receiver->await(), c.result);
        EXPECT_EQ(raiser->whileRunning[0], 29u) << "refused while running";
        EXPECT_EQ(raiser->whileRunning[1], 29u);
        EXPECT_FALSE(fs::exists(movie));
        EXPECT_EQ(others(out_), std::vector<fs::path>{});
    }
}

TEST_F(ExportTest, AnExporterAndItsTargetMayBeDestroyedInEitherOrder)
{
    auto playlist = colourSteps(4);
    {
        // The target declared after the exporter goes first.
        QBMediaPlayerExporter exporter;
        auto target = qbhdTarget(out_ / "a.mov");
        ASSERT_EQ(exporter.SetEncoderFileWriter(target.get()), 0u);
    }
    {
        // The exporter goes first: the target forgets it.
        auto target = h264Target(out_ / "b.mov");
        {
            QBMediaPlayerExporter exporter;
            ASSERT_EQ(exporter.SetEncoderFileWriter(target.get()), 0u);
        }
        EXPECT_EQ(target->LinkedExporter(), nullptr);
    }
    // A target destroyed while its export runs ends the export as a cancel first; the exporter
    // is left without a target.
    for (bool h264 : {false, true}) {
        auto longList = longPlaylist();
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
        if (h264)
            target = h264Target(out_ / "c.mov");
        else
            target = qbhdTarget(out_ / "c.mov");
        Export e(target.get(), longList.get());
        ASSERT_EQ(e.exporter.Export(), 0u);
        ASSERT_TRUE(e.receiver->awaitFrames(3));
        target.reset();
        EXPECT_EQ(e.receiver->await(), 31u) << h264;
        EXPECT_EQ(e.receiver->finishes, 1) << h264;
        EXPECT_EQ(e.exporter.Export(), 1u) << "no target is linked any more";
        EXPECT_EQ(others(out_), std::vector<fs::path>{}) << h264;
    }
}

TEST(EncoderWorkerPool, AFailedJobIsReportedAndTheWorkerGoesOnServing)
{
    struct FailOdd : QBMediaPlayerEncoderWorkerPool::Worker {
        std::atomic<unsigned>* ran;
        explicit FailOdd(std::atomic<unsigned>* r) : ran(r) {}
        unsigned Run(void* input, QBMediaPlayerSampleBuffer*) override
        {
            ++*ran;
            return reinterpret_cast<std::uintptr_t>(input) % 2 ? 5 : 0;
        }
    };
    for (unsigned workers : {1u, 2u}) {
        QBMediaPlayerEncoderWorkerPool pool;
        ASSERT_TRUE(pool.IsValid());
        std::atomic<unsigned> ran{0}, errors{0};
        ASSERT_EQ(pool.Start(
                      workers, [&] { return std::make_unique<FailOdd>(&ran); }, [&](unsigned) { ++errors; }),
                  0u);
        EXPECT_EQ(pool.Start(1, [&] { return std::make_unique<FailOdd>(&ran); }, {}), 4u);
        for (std::uintptr_t job = 1; job <= 20; ++job) ASSERT_EQ(pool.Submit(reinterpret_cast<void*>(job), nullptr), 0u);
        ASSERT_EQ(pool.Stop(), 0u) << "every worker came back";
        EXPECT_EQ(ran, 20u);
        EXPECT_EQ(errors, 10u);
        EXPECT_EQ(pool.NumWorkers(), 0u);
    }
}

// Workers are slots of encoder state, not threads: their jobs run on the process's task pool
// (the one the codec's loops use), never two at once in one worker, and the pool starts again
// after a stop.
TEST(EncoderWorkerPool, JobsRunOnTheProcessPoolOneAtATimeInEachWorker)
{
    auto threads = [] {
        unsigned n = 0;
        for ([[maybe_unused]] const auto& t : fs::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    struct Shared {
        std::atomic<unsigned> ran{0}, overlaps{0}, mostThreads{0};
        std::function<unsigned()> threads;
    };
    struct Probe : QBMediaPlayerEncoderWorkerPool::Worker {
        Shared* shared;
        std::atomic<bool> busy{false};
        explicit Probe(Shared* s) : shared(s) {}
        unsigned Run(void*, QBMediaPlayerSampleBuffer*) override
        {
            if (busy.exchange(true)) ++shared->overlaps;
            const unsigned now = shared->threads();
            for (unsigned most = shared->mostThreads; now > most && !shared->mostThreads.compare_exchange_weak(most, now);) {
            }
            ++shared->ran;
            busy = false;
            return 0;
        }
    };
    std::promise<void> started;
    qb::platform::TaskPool::shared().post([&] { started.set_value(); });
    started.get_future().wait();
    const unsigned before = threads();

    QBMediaPlayerEncoderWorkerPool pool;
    for (unsigned round = 0; round < 2; ++round) {
        Shared shared;
        shared.threads = threads;
        ASSERT_EQ(pool.Start(2, [&] { return std::make_unique<Probe>(&shared); }, {}), 0u);
        EXPECT_EQ(threads(), before) << "starting made no thread";
        for (std::uintptr_t job = 0; job < 40; ++job) ASSERT_EQ(pool.Submit(nullptr, nullptr), 0u);
        ASSERT_EQ(pool.Stop(), 0u);
        EXPECT_EQ(shared.ran, 40u) << "round " << round;
        EXPECT_EQ(shared.overlaps, 0u) << "a worker ran two jobs at once";
        EXPECT_LE(shared.mostThreads, before) << "the jobs ran on threads of their own";
    }
}

namespace {

// An encoder's owner that keeps what the encoder's threads report.
class RecordingOwner : public QBMediaPlayerEncoderOwner {
public:
    unsigned EncodeVisualComplete(QBMediaPlayerSampleBuffer* buffer) override { return keep(visual, buffer); }
    unsigned EncodeAudibleComplete(QBMediaPlayerSampleBuffer* buffer) override { return keep(audible, buffer); }
    unsigned ReleaseVisualImages(QBMediaPlayerImageSet*) override { return 0; }
    unsigned ErrorOut(unsigned error) override
    {
        std::lock_guard lock(mutex);
        errors.push_back(error);
        return 0;
    }

    std::mutex mutex;
    std::vector<QBMediaPlayerSampleBuffer*> visual, audible;
    std::vector<unsigned> errors;

private:
    unsigned keep(std::vector<QBMediaPlayerSampleBuffer*>& into, QBMediaPlayerSampleBuffer* buffer)
    {
        std::lock_guard lock(mutex);
        into.push_back(buffer);
        return 0;
    }
};

}  // namespace

TEST(EncoderAudibleUncompressed, FormatsAndAFailedBlockDoNotStopTheEncoder)
{
    struct Case {
        QBMediaPlayerEnums::BitDepth bd;
        QBMediaPlayerEnums::Endian endian;
        bool valid;
        std::uint32_t format;
    };
    for (const Case& c : {Case{QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle, true, QBFourCC("sowt")},
                          Case{QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianBig, true, QBFourCC("twos")},
                          Case{QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianNone, true, 0},
                          Case{QBMediaPlayerEnums::BitDepth(24), QBMediaPlayerEnums::EndianLittle, false, 0}}) {
        QBMediaPlayerEncoderAudibleUncompressed e(c.bd, 2, 1, c.endian, nullptr);
        EXPECT_EQ(e.IsValid(), c.valid);
        EXPECT_EQ(e.GetAudioFormat(), c.format);
    }
    // A one-channel block given to a two-channel encoder fails and the owner hears so; the next
    // blocks reach the owner and Close still finds the worker.
    RecordingOwner owner;
    QBMediaPlayerEncoderAudibleUncompressed e(QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle,
                                              &owner);
    ASSERT_EQ(e.Open(), 0u);
    EXPECT_EQ(e.Open(), 4u);
    QBMediaPlayerAudioChunk mono, stereo;
    ASSERT_EQ(mono.Alloc(100, 1, 48000, QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle), 0u);
    ASSERT_EQ(stereo.Alloc(100, 2, 48000, QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle), 0u);
    QBMediaPlayerSampleBuffer a, b, c;
    EXPECT_EQ(e.Encode(&mono, &a), 0u);
    EXPECT_EQ(e.Encode(&stereo, &b), 0u);
    EXPECT_EQ(e.Encode(&stereo, &c), 0u);
    EXPECT_EQ(e.Close(), 0u);
    long long bytes = 0;
    ASSERT_EQ(c.GetByteCount(&bytes), 0u);
    EXPECT_EQ(bytes, 400);
    EXPECT_EQ(owner.audible, (std::vector<QBMediaPlayerSampleBuffer*>{&b, &c}));
    EXPECT_EQ(owner.errors, std::vector<unsigned>{5u}) << "the mono block fails";
    EXPECT_TRUE(owner.visual.empty());
    ASSERT_EQ(e.Open(), 0u) << "opens again after Close";
    EXPECT_EQ(e.Close(), 0u);
}

namespace {

// Keeps what a preview visualizer was asked to draw.
class PreviewVisualizer : public QBMediaPlayerVisualizer {
public:
    explicit PreviewVisualizer(std::uint32_t wants) : wants_(wants) {}
    unsigned Draw(QBMediaPlayerImage* left, QBMediaPlayerImage* right) override
    {
        drawn.emplace_back(left, right);
        return 0;
    }
    unsigned Flush() override { return 0; }
    unsigned Clear() override { return 0; }
    unsigned WindowPointToNormalizedImagePoint(double, double, unsigned, unsigned, double, double*, double*) override
    {
        return 0;
    }
    unsigned GetWindowSize(unsigned*, unsigned*) override { return 0; }
    unsigned GetImageVisualizationDimensions(unsigned, unsigned, unsigned*, unsigned*) override { return 0; }
    std::uint32_t GetDecodeRequirements() override { return wants_; }
    bool ExplicitFlushRequired() override { return false; }
    unsigned CallerWantsExplicitFlushWorkflow(bool) override { return 0; }
    unsigned SwapEyes(bool) override { return 0; }
    unsigned SetLetterboxSuggestion(bool) override { return 0; }
    unsigned ShowWindow() override { return 0; }
    unsigned HideWindow() override { return 0; }
    unsigned MaximizeWindow() override { return 0; }
    unsigned MinimizeWindow() override { return 0; }
    unsigned PrepareForThreadedDrawing() override { return 0; }
    unsigned ReleaseFromThreadedDrawing() override { return 0; }

    std::vector<std::pair<QBMediaPlayerImage*, QBMediaPlayerImage*>> drawn;

private:
    std::uint32_t wants_;
};

}  // namespace

TEST(ExportPreview, EachVisualizerIsDrawnTheImagesItsRequirementsAskFor)
{
    QBMediaPlayerImage left, right, sideBySide, principal;
    QBMediaPlayerImageSet stereo;
    ASSERT_EQ(stereo.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left), 0u);
    ASSERT_EQ(stereo.InsertImage(QBMediaPlayerEnums::ImageTypeRightEye, &right), 0u);
    ASSERT_EQ(stereo.InsertImage(QBMediaPlayerEnums::ImageTypes(64), &sideBySide), 0u);
    ASSERT_EQ(stereo.InsertImage(QBMediaPlayerEnums::ImageTypes(128), &principal), 0u);
    stereo.SetPrimaryImageType(QBMediaPlayerEnums::ImageTypes(128));
    QBMediaPlayerImageSet mono;  // a left image only
    ASSERT_EQ(mono.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left), 0u);
    QBMediaPlayerImageSet empty;

    using Drawn = std::vector<std::pair<QBMediaPlayerImage*, QBMediaPlayerImage*>>;
    struct Case {
        std::uint32_t wants;
        Drawn onStereo, onMono, onEmpty;
    };
    const std::vector<Case> cases = {
        {2, {{&left, &right}}, {{&left, &left}}, {}},                 // pair; right falls back to left
        {1, {{&principal, nullptr}}, {{&left, nullptr}}, {}},         // principal, else left
        {64, {{&sideBySide, nullptr}}, {{&left, nullptr}}, {}},       // display type, else left
        {64 | 0x100000, {{&sideBySide, nullptr}}, {{&left, nullptr}}, {}},  // eye swap is no type
        {0x100000, {}, {}, {}},                                       // nothing it can show
        {0, {}, {}, {}},
    };
    auto target = qbhdTarget("preview.mov");
    for (const Case& c : cases) {
        for (auto [set, expected] : {std::pair{&stereo, &c.onStereo}, std::pair{&mono, &c.onMono},
                                     std::pair{&empty, &c.onEmpty}}) {
            PreviewVisualizer v(c.wants);
            const std::vector<QBMediaPlayerVisualizer*> views{&v};
            ASSERT_EQ(target->SetMediaPlayerVisualizerSet(&views), 0u);
            EXPECT_EQ(target->DrawToViews(set), 0u);
            EXPECT_EQ(v.drawn, *expected) << "requirements " << c.wants;
        }
    }
    EXPECT_EQ(target->DrawToViews(nullptr), 2u);
    ASSERT_EQ(target->SetMediaPlayerVisualizerSet(nullptr), 0u);
    EXPECT_EQ(target->DrawToViews(&stereo), 0u) << "no visualizer, nothing to draw";
}

TEST(ExportPreview, ExplicitCodecSettingsTranslateToTheImageTypeTheyShow)
{
    using W = QBMediaPlayerExporterEncoderFileWriter;
    // Every single setting bit from 0x20000 to 0x20000000 shows the image type 13 bits lower.
    for (std::uint32_t bit = 0x20000, type = 16; bit <= 0x20000000; bit <<= 1, type <<= 1) {
        EXPECT_EQ(W::TranslateOpenGLPlayerExplicitCodecSettings(int(bit)), type) << std::hex << bit;
        EXPECT_EQ(W::TranslateOpenGLPlayerExplicitCodecSettings(int(bit | 0x40000000)), type | 0x100000);
        EXPECT_EQ(W::TranslateOpenGLPlayerExplicitCodecSettings(int(bit | 0xFFFF)), type) << "low bits ignored";
    }
    struct Case {
        int setting;
        std::uint32_t type;
    };
    for (const Case c : {Case{0, 8}, Case{0x10000, 8}, Case{0x60000, 8}, Case{0x40000000, 8 | 0x100000},
                         Case{int(0x80000000u), 8}, Case{0x30000000, 8}}) {
        EXPECT_EQ(W::TranslateOpenGLPlayerExplicitCodecSettings(c.setting), c.type) << std::hex << c.setting;
    }
}

TEST_F(ExportTest, H264MovieMatchesTheFramesTheRendererDrew)
{
    // A clip whose every frame has a colour of its own: a frame out of place or a wrong
    // colour conversion shows as a low PSNR for that frame.
    const fs::path clip = dir_.path() / "clip.mov";
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = 40;
    ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
    std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::Create(clip.string()));
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(playlist->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);

    // The renderer's frames, as raw BGRA.
    const fs::path drawn = out_ / "drawn.bgra";
    unsigned frames = 0;
    {
        unsigned in = 0, out = 0;
        ASSERT_EQ(playlist->GetFrameIndexPointIn(&in), 0u);
        ASSERT_EQ(playlist->GetFrameIndexPointOut(&out), 0u);
        QBMediaPlayerRendererVisual renderer(QBMediaPlayerRendererVisual::RenderQualityLanczos);
        ASSERT_EQ(renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionFull), 0u);
        ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
        std::FILE* raw = std::fopen(drawn.c_str(), "wb");
        ASSERT_NE(raw, nullptr);
        for (unsigned f = in; f <= out; ++f, ++frames) {
            QBMediaPlayerImageSet set;
            QBMediaPlayerImage* image = nullptr;
            ASSERT_EQ(renderer.GetImageSetSync(f, &set), 0u);
            ASSERT_EQ(set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &image), 0u);
            const Bytes px = pixelsOf(image);
            ASSERT_EQ(px.size(), std::size_t(kWidth) * kHeight * 4);
            std::fwrite(px.data(), 1, px.size(), raw);
            renderer.ReleaseImages(&set);
        }
        std::fclose(raw);
    }
    ASSERT_EQ(frames, spec.frames);

    const fs::path movie = out_ / "psnr.mov";
    auto target = h264Target(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);

    // ffmpeg compares the decoded movie (read as BT.709, as the movie declares) with the drawn
    // frames, frame by frame; its summary gives the average and the worst frame.
    const fs::path stats = out_ / "psnr.log";
    const std::string report =
        run("ffmpeg -v info -nostats -i '" + movie.string() + "' -f rawvideo -pix_fmt bgra -s " +
            std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i '" + drawn.string() +
            "' -lavfi \"[0:v]scale=in_color_matrix=bt709:in_range=tv,format=bgra[a];[1:v]format=bgra[b];"
            "[a][b]psnr=stats_file='" + stats.string() + "'\" -f null - 2>&1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(PSNR .*average:([0-9.inf]+) min:([0-9.inf]+))")))
        << report;
    const Bytes statsBytes = readFile(stats);
    std::istringstream lines(std::string(statsBytes.begin(), statsBytes.end()));
    unsigned compared = 0;
    for (std::string line; std::getline(lines, line);) compared += line.rfind("n:", 0) == 0;
    EXPECT_EQ(compared, frames) << "every drawn frame has its decoded frame";
    const double average = m[1] == "inf" ? 1e9 : std::stod(m[1]), worst = m[2] == "inf" ? 1e9 : std::stod(m[2]);
    EXPECT_GE(average, 35.0) << report;
    EXPECT_GE(worst, 30.0) << report;
}

namespace {

// A target whose completion of one encoded sample fails (its third video frame, or its first
// audio block), as when a sample cannot be put in order for writing.
template <class Target>
class RefusingTarget : public Target {
public:
    template <class... Args>
    explicit RefusingTarget(bool refuseAudio, Args&&... args)
        : Target(std::forward<Args>(args)...), refuseAudio_(refuseAudio)
    {
    }
    unsigned EncodeVisualComplete(QBMediaPlayerSampleBuffer* buffer) override
    {
        if (!refuseAudio_ && ++visual_ == 3) return 5;
        return Target::EncodeVisualComplete(buffer);
    }
    unsigned EncodeAudibleComplete(QBMediaPlayerSampleBuffer* buffer) override
    {
        if (refuseAudio_ && ++audible_ == 1) return 5;
        return Target::EncodeAudibleComplete(buffer);
    }

private:
    bool refuseAudio_;
    std::atomic<unsigned> visual_{0}, audible_{0};
};

}  // namespace

TEST_F(ExportTest, AFailedCompletionOfAnEncodedSampleEndsTheExportAsFailed)
{
    struct Case {
        const char* name;
        bool h264, refuseAudio;
    };
    for (const Case c : {Case{"H.264 video", true, false}, Case{"codec video", false, false},
                         Case{"H.264 audio", true, true}, Case{"codec audio", false, true}}) {
        auto playlist = colourSteps(40);
        const fs::path movie = out_ / "refused.mov";
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
        if (c.h264)
            target = std::make_unique<RefusingTarget<QBMediaPlayerExporterEncoderFileWriterH264MOV>>(
                c.refuseAudio, 1, 25, 250000, QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
        else
            target = std::make_unique<RefusingTarget<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV>>(
                c.refuseAudio, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_RGB444, 0, 5,
                QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
        ASSERT_EQ(target->SetFileName(movie.string()), 0u);
        Export e(target.get(), playlist.get());
        EXPECT_EQ(e.run(), 30u) << c.name << ": the export failed, it did not finish";
        EXPECT_FALSE(fs::exists(movie)) << c.name;
        EXPECT_EQ(others(out_), std::vector<fs::path>{}) << c.name;
    }
}

namespace {

using qb::test::FileSizeLimit;

// Counts the frames the exporter hands over, to see that it stops when the writing does.
template <class Target>
class CountingTarget : public Target {
public:
    using Target::Target;
    unsigned EncodeAndWrite(QBMediaPlayerImageSetAsyncPipeline* set, QBMediaPlayerAudioChunk* chunk,
                            unsigned flags) override
    {
        ++handed;
        return Target::EncodeAndWrite(set, chunk, flags);
    }
    std::atomic<unsigned> handed{0};
};

}  // namespace

TEST_F(ExportTest, AFullDiskEndsTheExportAtTheFailedWriteAsDiskFullAndLeavesNoMovie)
{
    for (bool h264 : {false, true}) {
        SCOPED_TRACE(h264 ? "H.264" : "intermediate codec");
        // 240 seconds of picture and sound, of which the volume takes about five.
        auto playlist = longPlaylist();
        const fs::path movie = out_ / "full.mov";
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
        std::atomic<unsigned>* handed = nullptr;
        if (h264) {
            auto t = std::make_unique<CountingTarget<QBMediaPlayerExporterEncoderFileWriterH264MOV>>(
                1, 25, 250000, QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
            handed = &t->handed;
            target = std::move(t);
        } else {
            auto t = std::make_unique<CountingTarget<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV>>(
                'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_YCBCR422, 0, 3, QBMediaPlayerEnums::BitDepth16,
                2, 1, QBMediaPlayerEnums::EndianLittle);
            handed = &t->handed;
            target = std::move(t);
        }
        ASSERT_EQ(target->SetFileName(movie.string()), 0u);
        Export e(target.get(), playlist.get());
        std::optional<unsigned> result;
        {
            FileSizeLimit limit(1 << 20);
            result = e.run();
        }
        EXPECT_EQ(result, 32u) << "a full disk, not a failure of another kind";
        std::lock_guard l(e.receiver->mutex);
        ASSERT_FALSE(e.receiver->frames.empty()) << "the first seconds were written";
        const unsigned written = e.receiver->frames.back();
        EXPECT_LT(written, 400u);
        EXPECT_LT(e.receiver->normalized.back(), 0.1);
        // The exporter stopped at the failure instead of rendering the rest for nothing.
        EXPECT_LT(handed->load(), written + 300) << "frames rendered after the disk was full";
        EXPECT_FALSE(fs::exists(movie));
        EXPECT_EQ(others(out_), std::vector<fs::path>{}) << "the partial movie was removed";
    }
}

TEST_F(ExportTest, ExportedAudioIsTheSourceSamplesOfEveryCutAndTrim)
{
    // A clip whose sound counts its own samples (sample k of channel c holds k * 2 + c, 16 bits),
    // used twice, picture and sound: trimmed to its frames 5 to 14, then to its frames 20 to 29.
    const fs::path clip = dir_.path() / "counting.mov";
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = 30, spec.sameFrames = true;
    spec.audioRate = 48000;
    spec.audioFrames = 30 * 1920;
    ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
    std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
    struct Trim {
        unsigned in, out;
    };
    const std::vector<Trim> trims = {{5, 14}, {20, 29}};
    std::vector<std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo>> pictures;
    std::vector<std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio>> sounds;
    for (unsigned i = 0; i < trims.size(); ++i) {
        pictures.emplace_back(QBMediaPlayerPlayListEntryVisualVideo::Create(clip.string()));
        sounds.emplace_back(QBMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(clip.string(), 0));
        ASSERT_NE(pictures.back(), nullptr);
        ASSERT_NE(sounds.back(), nullptr);
        ASSERT_EQ(pictures.back()->SetFrameIndexPointIn(trims[i].in), 0u);
        ASSERT_EQ(pictures.back()->SetFrameIndexPointOut(trims[i].out), 0u);
        ASSERT_EQ(sounds.back()->SetVideoFrameRateAndScale(1, 25), 0u);  // points count the clip's frames
        ASSERT_EQ(sounds.back()->SetFrameIndexPointIn(trims[i].in), 0u);
        ASSERT_EQ(sounds.back()->SetFrameIndexPointOut(trims[i].out), 0u);
        ASSERT_EQ(playlist->SetPlayListEntryVisual(pictures.back().get(), 0, i, true, nullptr), 0u);
        ASSERT_EQ(playlist->SetPlayListEntryAudible(sounds.back().get(), 0, i, true, nullptr), 0u);
    }

    const fs::path movie = out_ / "counting-export.mov";
    auto target = qbhdTarget(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);

    // Every exported sample frame, read back by ffmpeg, against the source frame it must be.
    const fs::path pcm = out_ / "counting.s16";
    ASSERT_TRUE(ffmpeg({"-v", "error", "-i", movie.string(), "-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar",
                        "48000", pcm.string()}));
    const Bytes bytes = readFile(pcm);
    // Source sample frame of every exported one: each sound entry from its in point for as many
    // frames as the playlist plays of it (1920 sample frames a frame).
    std::vector<unsigned> expected;
    for (std::size_t i = 0; i < trims.size(); ++i) {
        unsigned playable = 0;
        ASSERT_EQ(sounds[i]->GetNumPlayablePlayListFrames(1, 25, &playable), 0u);
        ASSERT_GE(playable, trims[i].out - trims[i].in);
        for (unsigned k = trims[i].in * 1920; k < (trims[i].in + playable) * 1920; ++k) expected.push_back(k);
    }
    ASSERT_EQ(bytes.size(), expected.size() * 4) << "one sample frame per source sample frame";
    std::size_t wrong = 0, firstWrong = expected.size();
    for (std::size_t j = 0; j < expected.size(); ++j)
        for (unsigned c = 0; c < 2; ++c) {
            const std::size_t at = (j * 2 + c) * 2;
            const std::uint16_t got = std::uint16_t(bytes[at] | bytes[at + 1] << 8);
            if (got != std::uint16_t(expected[j] * 2 + c)) {
                ++wrong;
                firstWrong = std::min(firstWrong, j);
            }
        }
    EXPECT_EQ(wrong, 0u) << "first wrong sample frame " << firstWrong;
}

// A solid colour beneath a clip that covers the frame is never drawn: the movie must be the
// clip's, every frame byte for byte. Where the clip leaves some of the colour visible (scaled
// down, or half opaque as in a dissolve), the colour is there.
TEST_F(ExportTest, ASolidColourShowsOnlyWhereTheClipAboveLeavesItVisible)
{
    constexpr unsigned frames = 8;
    const fs::path clip = dir_.path() / "clip.mov";
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = frames;
    ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
    const std::array<std::uint8_t, 3> solid = {30, 60, 240};  // blue, green, red

    enum class Place { Alone, Covering, HalfSize, HalfOpaque };
    auto exportOf = [&](Place place) {
        std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
            QBMediaPlayerPlayListEntryVisualVideo::Create(clip.string()));
        EXPECT_NE(video, nullptr);
        if (!video) return std::vector<Bytes>{};
        if (place == Place::HalfSize) {
            EXPECT_EQ(video->SetAutoFit(QBMediaPlayerPlayListEntryVisual::AutoFitNone), 0u);
            EXPECT_EQ(video->SetScalingFactors(0.5, 0.5), 0u);
        }
        if (place == Place::HalfOpaque) EXPECT_EQ(video->SetOpacity(0.5), 0u);
        if (place != Place::Alone) {
            std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> colour(
                QBMediaPlayerPlayListEntryVisualSolidColor::Create(solid[2] / 255.0, solid[1] / 255.0,
                                                                   solid[0] / 255.0, 1, frames, 1, 25));
            EXPECT_EQ(playlist->SetPlayListEntryVisual(colour.get(), 0, 0, true, nullptr), 0u);
        }
        EXPECT_EQ(playlist->SetPlayListEntryVisual(video.get(), place == Place::Alone ? 0 : 1, 0, true, nullptr), 0u);
        const fs::path movie = out_ / ("place" + std::to_string(int(place)) + ".mov");
        auto target = qbhdTarget(movie);
        Export e(target.get(), playlist.get());
        EXPECT_EQ(e.run(), 0u);
        return codecFrames(movie);
    };

    const std::vector<Bytes> alone = exportOf(Place::Alone);
    ASSERT_EQ(alone.size(), frames);
    EXPECT_TRUE(exportOf(Place::Covering) == alone) << "the covered colour changed the movie";

    const std::size_t corner = (std::size_t(kHeight - 1) * kWidth + (kWidth - 1)) * 4;  // bottom right
    const std::vector<Bytes> halfSize = exportOf(Place::HalfSize);
    const std::vector<Bytes> halfOpaque = exportOf(Place::HalfOpaque);
    ASSERT_EQ(halfSize.size(), frames);
    ASSERT_EQ(halfOpaque.size(), frames);
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < 3; ++c) {
            EXPECT_NEAR(halfSize[f][corner + c], solid[c], 2) << "frame " << f << " byte " << c;
            EXPECT_NEAR(halfOpaque[f][corner + c], (solid[c] + alone[f][corner + c]) / 2.0, 3)
                << "frame " << f << " byte " << c;
        }
}
