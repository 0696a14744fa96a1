// The exporter and export target wrappers, and a storyboard built, edited and exported through
// the facade. The clip's frames are flat colours that name their index and its sound counts its
// own samples, so every exported frame and sample can be traced back to its source; ffprobe
// describes the movies, ffmpeg decodes the H.264 one and our decoder the intermediate one.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/export/testing/ExportNotices.h"
#include "engine/export/testing/ExportReadback.h"
#include "codec/testing/MovieFixtures.h"
#include "engine/render/testing/PipelineTestSupport.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerExporter.h"
#include "facade/QBObjCMediaPlayerExporterEncoderFileWriter.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilence.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerStringAttribute.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/gl/EGLBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace pipelinetest;
using storyboard_test::audibleAt;
using storyboard_test::visualAt;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using Writer = QBObjCMediaPlayerExporterEncoderFileWriter;
using Storyboard = QBMediaPlayerPlayListStoryboard;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kWidth = 64, kHeight = 36, kClipFrames = 40;
constexpr unsigned kSamplesPerFrame = 48000 / 25;
constexpr int kBGRA = 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A';


// The finish notice comes just before the exporter counts as idle: wait for that.
bool awaitIdle(QBObjCMediaPlayerExporter& exporter)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (exporter.setAsyncRenderPipelineQueueDepth(10) == 29) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

Writer::Wrapper qbhdWriter()
{
    return Writer::CreateQBHDIntermediateMOV(kBGRA, QBHD_ENCODED_RGB444, 0, 5, 16, 2, 1, 1);
}

Writer::Wrapper h264Writer() { return Writer::CreateH264MOV(1, 25, 250000, 16, 2, 1, 1); }

Storyboard* engineOf(QBObjCMediaPlayerPlayList& w)
{
    QBMediaPlayerPlayList* p = nullptr;
    EXPECT_EQ(w.getCPPObject(&p), 0);
    return dynamic_cast<Storyboard*>(p);
}

// The one step the facade leaves to the timeline control: putting a picture and its sound at
// the end of the storyboard track.
void append(Board& board, QBObjCMediaPlayerPlayListEntryVisual& visual, QBObjCMediaPlayerPlayListEntryAudible& audible)
{
    Storyboard* s = engineOf(board);
    QBMediaPlayerPlayListEntryVisual* v = nullptr;
    QBMediaPlayerPlayListEntryAudible* a = nullptr;
    ASSERT_EQ(visual.getCPPObject(&v), 0);
    ASSERT_EQ(audible.getCPPObject(&a), 0);
    unsigned n = 0;
    s->GetNumVisualTrackEntries(0, &n);
    ASSERT_EQ(s->SetPlayListEntryVisualAndAudible(v, a, 0, n, 0, nullptr, nullptr), 0u);
}

// A silence as long as the picture, for a generated item's sound.
std::unique_ptr<QBObjCMediaPlayerPlayListEntryAudible> silenceFor(QBObjCMediaPlayerPlayListEntryVisual& visual)
{
    QBMediaPlayerPlayListEntryAudible* made = QBMediaPlayerPlayListEntryAudibleSilence::Create(1, 48000);
    auto silence = std::make_unique<QBObjCMediaPlayerPlayListEntryAudible>(&made);
    EXPECT_EQ(visual.initAnalogousSilence(silence.get()), 0);
    return silence;
}

// A one-colour storyboard of `frames` frames.
Board::Wrapper solidBoard(unsigned frames, unsigned soundRate = 48000)
{
    auto board = Board::CreateWithWidth(kWidth, kHeight, 1, 25, soundRate, 1.0);
    auto solid = QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithNumFrames(frames, 1, 25, 0.2, 0.5, 0.7, 1);
    EXPECT_TRUE(board && solid);
    if (!board || !solid) return nullptr;
    auto quiet = silenceFor(*solid);
    append(*board, *solid, *quiet);
    return board;
}

// The codec clip of kClipFrames flat frames with its own sound.
bool writeClip(const fs::path& clip)
{
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = kClipFrames;
    spec.audioRate = 48000;
    spec.audioFrames = kClipFrames * kSamplesPerFrame;
    return qbfixture::writeMovie(clip.string(), spec);
}

class ExporterWrapperTest : public ExportScratchTest {
protected:
    std::vector<fs::path> outputs()
    {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(out_)) found.push_back(e.path());
        return found;
    }
};

}  // namespace

TEST(ExportTargetWrapper, FactoriesNamesAndSettings)
{
    EXPECT_FALSE(Writer::CreateQBHDIntermediateMOV(kBGRA, QBHD_ENCODED_RGB444, 0, 5, 24, 2, 1, 1))
        << "24-bit sound is not one the target writes";
    EXPECT_FALSE(Writer::CreateH264MOV(1, 25, 250000, 24, 2, 1, 1));

    Writer empty;
    QBMediaPlayerExporterEncoderFileWriter* lent = nullptr;
    std::string name = "left over";
    EXPECT_EQ(empty.getCPPObject(&lent), 1);
    EXPECT_EQ(empty.setFileName("a.mov"), 1);
    EXPECT_EQ(empty.getFileName(&name), 1);
    EXPECT_EQ(empty.setRenderRequirements(8), 1);

    Writer::Wrapper both[] = {qbhdWriter(), h264Writer()};
    for (auto& made : both) {
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getCPPObject(nullptr), 2);
        ASSERT_EQ(made->getCPPObject(&lent), 0);
        EXPECT_NE(lent, nullptr);

        // A null name or one that is not UTF-8 is nothing to do: the name stays.
        ASSERT_EQ(made->setFileName("movie \xc3\xa9t\xc3\xa9.mov"), 0);
        for (const char* bad : {static_cast<const char*>(nullptr), "bad \xc3(.mov", "over\xed\xa0\x80long.mov",
                                "\xc0\xaf.mov", "cut\xe2\x82"}) {
            EXPECT_EQ(made->setFileName(bad), 0);
            ASSERT_EQ(made->getFileName(&name), 0);
            EXPECT_EQ(name, "movie \xc3\xa9t\xc3\xa9.mov");
        }
        EXPECT_EQ(made->getFileName(nullptr), 2);

        int value = -1;
        bool swap = true;
        EXPECT_EQ(made->getResolution(nullptr), 2);
        ASSERT_EQ(made->setResolution(2), 0);
        ASSERT_EQ(made->getResolution(&value), 0);
        EXPECT_EQ(value, 2);
        ASSERT_EQ(made->setSwapChannels(true), 0);
        ASSERT_EQ(made->getSwapChannels(&swap), 0);
        EXPECT_TRUE(swap);
        ASSERT_EQ(made->setRenderRequirements(0x10000), 0);
        ASSERT_EQ(made->getRenderRequirements(&value), 0);
        EXPECT_EQ(value, 0x10000);
    }
    // Stereo pairs are no H.264 picture; the requirement before stays.
    auto h264 = h264Writer();
    int requirements = 0;
    EXPECT_EQ(h264->setRenderRequirements(2), 2);
    ASSERT_EQ(h264->getRenderRequirements(&requirements), 0);
    EXPECT_EQ(requirements, 8);
    EXPECT_EQ(qbhdWriter()->setRenderRequirements(2), 0);
}

TEST_F(ExporterWrapperTest, RefusalsBeforeDuringAndAfterAnExport)
{
    QBObjCMediaPlayerExporter exporter;
    auto board = solidBoard(4000);
    auto writer = qbhdWriter();
    const fs::path movie = out_ / "refusals.mov";
    ASSERT_EQ(writer->setFileName(movie.c_str()), 0);
    auto receiver = std::make_shared<ExportReceiver>();

    EXPECT_EQ(exporter.cancelExport(), 28) << "nothing to cancel";
    EXPECT_EQ(exporter.setPlayList(nullptr), 2) << "null does not detach";
    EXPECT_EQ(exporter.setEncoderFileWriter(nullptr), 2);
    EXPECT_EQ(exporter.export_(), 1) << "no playlist";
    ASSERT_EQ(exporter.setPlayList(board.get()), 0);
    EXPECT_EQ(exporter.export_(), 1) << "no writer";
    Writer empty;
    EXPECT_EQ(exporter.setEncoderFileWriterCocoaStub(&empty), 1) << "a lender with nothing to lend";
    Board emptyBoard;
    EXPECT_EQ(exporter.setPlayList(&emptyBoard), 1);
    EXPECT_EQ(exporter.addExportFinishedNotificationRequest(nullptr), 2);

    // The exporter takes 44100 and 48000 Hz sound only.
    auto slow = solidBoard(4, 32000);
    ASSERT_EQ(exporter.setEncoderFileWriterCocoaStub(writer.get()), 0);
    ASSERT_EQ(exporter.setPlayList(slow.get()), 0);
    EXPECT_EQ(exporter.export_(), 2);
    EXPECT_EQ(outputs(), std::vector<fs::path>{});

    ASSERT_EQ(exporter.setPlayList(board.get()), 0);
    ASSERT_EQ(exporter.addExportFinishedNotificationRequest(receiver), 0);
    ASSERT_EQ(exporter.addFrameIndexExportProgressNotificationRequest(receiver), 0);
    ASSERT_EQ(exporter.export_(), 0);
    ASSERT_TRUE(receiver->awaitFrames(3)) << "part of the movie is written";
    // While it runs: a second start, the settings and the requests are refused, the writer's too.
    EXPECT_EQ(exporter.export_(), 29);
    EXPECT_EQ(exporter.setPlayList(slow.get()), 29);
    EXPECT_EQ(exporter.exportAudio(false), 29);
    EXPECT_EQ(exporter.setAsyncRenderPipelineQueueDepth(4), 29);
    EXPECT_EQ(exporter.addNormalizedExportProgressNotificationRequest(receiver), 29);
    EXPECT_EQ(exporter.removeAllExportFinishedNotificationRequests(), 29);
    EXPECT_EQ(writer->setFileName("elsewhere.mov"), 14);
    EXPECT_EQ(exporter.cancelExport(), 0);
    EXPECT_EQ(receiver->await(), 31u);
    EXPECT_EQ(receiver->finishes, 1);
    EXPECT_EQ(outputs(), std::vector<fs::path>{}) << "a cancelled export leaves no movie";

    // Idle again: the same requests are taken.
    ASSERT_TRUE(awaitIdle(exporter));
    EXPECT_EQ(exporter.cancelExport(), 28);
    // Each stored request holds the target once; removing the kind's requests lets go of it.
    EXPECT_EQ(receiver.use_count(), 3);
    EXPECT_EQ(exporter.removeExportFinishedNotificationRequest(receiver), 0);
    EXPECT_EQ(exporter.removeFrameIndexExportProgressNotificationRequest(receiver), 0);
    EXPECT_EQ(receiver.use_count(), 1);
    ASSERT_EQ(exporter.addNormalizedExportProgressNotificationRequest(receiver), 0);
    EXPECT_EQ(exporter.removeAllNormalizedExportProgressNotificationRequests(), 0);
    EXPECT_EQ(exporter.removeAllFrameIndexExportProgressNotificationRequests(), 0);
    EXPECT_EQ(receiver.use_count(), 1);
    EXPECT_EQ(exporter.exportAudio(true), 0);
    EXPECT_EQ(exporter.setAsyncRenderPipelineQueueDepth(4), 0);
}

TEST_F(ExporterWrapperTest, ATargetDestroyedMidExportEndsTheExportFirst)
{
    auto board = solidBoard(4000);
    auto receiver = std::make_shared<ExportReceiver>();
    QBObjCMediaPlayerExporter exporter;
    auto writer = h264Writer();
    ASSERT_EQ(writer->setFileName((out_ / "gone.mov").c_str()), 0);
    ASSERT_EQ(exporter.setPlayList(board.get()), 0);
    ASSERT_EQ(exporter.setEncoderFileWriter(writer.get()), 0);
    ASSERT_EQ(exporter.addExportFinishedNotificationRequest(receiver), 0);
    ASSERT_EQ(exporter.addFrameIndexExportProgressNotificationRequest(receiver), 0);
    ASSERT_EQ(exporter.export_(), 0);
    ASSERT_TRUE(receiver->awaitFrames(3));
    writer.reset();  // the exporter's threads were still using it
    EXPECT_EQ(receiver->await(), 31u) << "ended as a cancel, before the pair went";
    EXPECT_EQ(receiver->finishes, 1);
    EXPECT_EQ(outputs(), std::vector<fs::path>{});
    EXPECT_EQ(exporter.export_(), 1) << "no target is linked any more";

    // A target replaced by another, and an exporter that goes before its target.
    auto first = h264Writer(), second = h264Writer();
    {
        QBObjCMediaPlayerExporter shortLived;
        ASSERT_EQ(shortLived.setEncoderFileWriter(first.get()), 0);
        ASSERT_EQ(shortLived.setEncoderFileWriter(second.get()), 0);
    }
    first.reset();
    second.reset();
}

// A clip's corrections, given to its storyboard item as the codec user data the correction state
// stores, are in every exported frame: here a blue gain of 0 (white balance and primaries on) and
// a burnt-in text on a white slate over the centre.
TEST_F(ExporterWrapperTest, AClipsCorrectionsShowInTheExportedMovie)
{
    const fs::path clip = dir_.path() / "clip.mov";
    ASSERT_TRUE(writeClip(clip));
    auto board = Board::CreateWithWidth(kWidth, kHeight, 1, 25, 48000, 1.0);
    ASSERT_TRUE(board);
    Storyboard* s = engineOf(*board);
    auto video = QBObjCMediaPlayerPlayListEntryVisualVideo::CreateWithFileName(clip.string());
    auto sound = QBObjCMediaPlayerPlayListEntryAudibleAudio::CreateWithFileName(clip.string(), 0);
    ASSERT_TRUE(video && sound);
    append(*board, *video, *sound);

    std::vector<std::uint8_t> bytes{'P', 'R', 'C', 'S', 4, 0, 0, 'L', 0xFF, 0xFF, 0, 0, 'R', 'G', 'B', 'G', 12, 0, 0, 'f'};
    auto floats = [&](std::initializer_list<float> values) {
        for (float v : values) {
            std::uint8_t b[4];
            std::memcpy(b, &v, 4);
            bytes.insert(bytes.end(), b, b + 4);
        }
    };
    floats({1.0f, 1.0f, 0.0f});
    // One overlay, a nested stream of 60 bytes: "##" half the frame high, centred, white on white.
    const std::uint8_t overlay[] = {'D', 'S', 'P', 'm', 60, 0, 0, 0, 'D', 'F', 'F', 'M', 4, 0, 0, 'c', '#', '#', 0, 0,
                                    'D', 'J', 'S', 'T', 4, 0, 0, 'H', 0x12, 0, 0, 0, 'D', 'F', 'S', 'Z', 4, 0, 0, 'f'};
    bytes.insert(bytes.end(), std::begin(overlay), std::end(overlay));
    floats({0.5f});
    for (const char* colour : {"DBCL", "DFCL"}) {
        bytes.insert(bytes.end(), colour, colour + 4);
        bytes.insert(bytes.end(), {16, 0, 0, 'f'});
        floats({1.0f, 1.0f, 1.0f, 1.0f});
    }
    auto corrections = QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&bytes);
    ASSERT_TRUE(corrections);
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo editor;
    ASSERT_EQ(board->extractAssetEditingPlayList(&editor, 10, visualAt(*s, 0, 0)), 0);
    ASSERT_EQ(editor.setImporterUserData(corrections.get()), 0);
    ASSERT_EQ(board->releaseAssetEditingPlayList(&editor), 0);

    auto exported = Board::CreateWithStoryboard(board.get(), kWidth, kHeight, 1, 25, 48000, 1.0);
    ASSERT_TRUE(exported);
    auto writer = h264Writer();
    const fs::path movie = out_ / "corrected.mov";
    ASSERT_EQ(writer->setFileName(movie.c_str()), 0);
    QBObjCMediaPlayerExporter exporter;
    auto receiver = std::make_shared<ExportReceiver>();
    ASSERT_EQ(exporter.setPlayList(exported.get()), 0);
    ASSERT_EQ(exporter.setEncoderFileWriter(writer.get()), 0);
    ASSERT_EQ(exporter.addExportFinishedNotificationRequest(receiver), 0);
    ASSERT_EQ(exporter.export_(), 0);
    ASSERT_EQ(receiver->await(), 0u);

    const std::vector<Bytes> decoded = ffmpegFrames(movie, kWidth, kHeight);
    ASSERT_EQ(decoded.size(), std::size_t(kClipFrames));
    for (unsigned f = 0; f < kClipFrames; ++f) {
        const auto slate = centreOf(decoded[f], kWidth, kHeight);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(slate[std::size_t(ch)], 255, 8) << "frame " << f << ": slate";
        // Beside the slate, near the top left corner.
        const std::size_t at = (std::size_t(3) * kWidth + 3) * 4;
        const std::array<int, 3> c{decoded[f][at], decoded[f][at + 1], decoded[f][at + 2]};
        const auto want = qbfixture::colourOf(f);
        EXPECT_NEAR(c[0], 0, 8) << "frame " << f << ": blue";
        EXPECT_NEAR(c[1], want[1], 8) << "frame " << f << ": green";
        EXPECT_NEAR(c[2], want[2], 8) << "frame " << f << ": red";
    }
}

namespace {

// Sound of 48 kHz 16-bit stereo whose sample k of channel c holds k * 2 + c + kMusicOffset, in
// a movie without pictures: music, told apart from the clip's own sound by the offset.
constexpr unsigned kMusicOffset = 0x4000;

bool writeMusic(const fs::path& file, unsigned frames)
{
    Bytes pcm(std::size_t(frames) * kSamplesPerFrame * 4);
    for (std::size_t k = 0; k < std::size_t(frames) * kSamplesPerFrame; ++k)
        for (unsigned c = 0; c < 2; ++c) {
            const auto v = std::uint16_t(k * 2 + c + kMusicOffset);
            pcm[(k * 2 + c) * 2] = std::uint8_t(v);
            pcm[(k * 2 + c) * 2 + 1] = std::uint8_t(v >> 8);
        }
    const fs::path raw = file.string() + ".s16";
    writeFile(raw, pcm);
    const bool ok = ffmpeg({"-f", "s16le", "-ar", "48000", "-ac", "2", "-i", raw.string(), "-c:a", "pcm_s16le",
                            file.string()});
    fs::remove(raw);
    return ok;
}

// What the storyboard says one output frame shows.
struct Shown {
    std::vector<unsigned> sources;  // clip frames, in painting order
    unsigned solids = 0, titles = 0;
};

std::vector<Shown> storyboardSays(Board& board)
{
    QBMediaPlayerPlayList* p = nullptr;
    EXPECT_EQ(board.getCPPObject(&p), 0);
    unsigned frames = 0;
    EXPECT_EQ(board.getTotalNumPlayableFrames(&frames), 0);
    std::vector<Shown> shown(frames);
    for (unsigned f = 0; f < frames; ++f) {
        QBMediaPlayerPlayListRenderInfoVisual record;
        EXPECT_EQ(p->GetFrameIndexRenderInfo(f, &record), 0u) << f;
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties> imports;
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties> solids;
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties> titles;
        EXPECT_EQ(record.GetFrameCreationVectors(&imports, &solids, &titles, true), 0u);
        for (const auto& i : imports) shown[f].sources.push_back(unsigned(i.sourceFrameIndex));
        shown[f].solids = unsigned(solids.size());
        shown[f].titles = unsigned(titles.size());
    }
    return shown;
}

}  // namespace

// One storyboard, built and edited through the facade: a trimmed clip, a dissolve into the clip
// at double speed, the clip reversed, the clip with a speed ramp, a solid colour and a title,
// with silence and then music on the second sound track. Exported to both movie kinds, each
// movie is judged by ffprobe and decoded frame by frame against what the storyboard says.
TEST_F(ExporterWrapperTest, AStoryboardEditedThroughTheFacadeExportsFrameForFrame)
{
    const fs::path clip = dir_.path() / "clip.mov";
    ASSERT_TRUE(writeClip(clip));
    const fs::path musicFile = dir_.path() / "music.mov";
    ASSERT_TRUE(writeMusic(musicFile, 16));

    auto board = Board::CreateWithWidth(kWidth, kHeight, 1, 25, 48000, 1.0);
    ASSERT_TRUE(board);
    Storyboard* s = engineOf(*board);
    for (int i = 0; i < 4; ++i) {
        auto video = QBObjCMediaPlayerPlayListEntryVisualVideo::CreateWithFileName(clip.string());
        auto sound = QBObjCMediaPlayerPlayListEntryAudibleAudio::CreateWithFileName(clip.string(), 0);
        ASSERT_TRUE(video && sound);
        append(*board, *video, *sound);
    }
    auto solid = QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithNumFrames(12, 1, 25, 0, 0, 0, 1);
    ASSERT_TRUE(solid);
    append(*board, *solid, *silenceFor(*solid));
    auto style = QBObjCMediaPlayerStringAttribute::CreateWithFontName("DejaVuSans.ttf", 1, 1, 1, 1, 20);
    auto title = QBObjCMediaPlayerPlayListEntryVisualTitle::CreateWithTitleString("Hi", style.get());
    ASSERT_TRUE(style && title);
    ASSERT_EQ(title->setOriginalNumFrames(8), 0);
    append(*board, *title, *silenceFor(*title));

    using VideoEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
    auto edit = [&](auto& editor, unsigned type, QBMediaPlayerPlayListEntry* entry, auto&& change) {
        ASSERT_EQ(board->extractAssetEditingPlayList(&editor, type, entry), 0) << type;
        change(editor);
        ASSERT_EQ(board->releaseAssetEditingPlayList(&editor), 0);
    };
    // Trims, speed, reverse and a ramp, each on its own copy of the clip.
    VideoEditor trimmed, fast, reversed, ramped;
    edit(trimmed, 10, visualAt(*s, 0, 0), [](VideoEditor& e) {
        ASSERT_EQ(e.setFrameIndexPointIn(5), 0);
        ASSERT_EQ(e.setFrameIndexPointOut(24), 0);
    });
    edit(fast, 10, visualAt(*s, 0, 1), [](VideoEditor& e) { ASSERT_EQ(e.setSpeed(2.0), 0); });
    edit(reversed, 10, visualAt(*s, 0, 2), [](VideoEditor& e) {
        ASSERT_EQ(e.setFrameIndexPointIn(10), 0);
        ASSERT_EQ(e.setFrameIndexPointOut(21), 0);
        ASSERT_EQ(e.setPlaybackBeginsInForwardDirection(false), 0);
    });
    edit(ramped, 10, visualAt(*s, 0, 3), [](VideoEditor& e) {
        ASSERT_EQ(e.addRampedSpeedNodeAfterExistingNodeIndex(0), 0);
        unsigned nodes = 0;
        ASSERT_EQ(e.getRampedSpeedNodeCount(&nodes), 0);
        ASSERT_EQ(e.setRampedSpeedNodeAtIndex(nodes - 1, 1.0, 3.0), 0);
        EXPECT_FALSE(e.rampedSpeedIsTrivial());
    });
    ASSERT_EQ(board->addDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0);
    QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual dissolve;
    edit(dissolve, 17, visualAt(*s, 0, 0), [](auto& e) {
        ASSERT_EQ(e.setTransitionVisualType(1), 0);
        ASSERT_EQ(e.setDurationPlayListFrames(4), 0);
    });
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor colour;
    edit(colour, 13, visualAt(*s, 0, 4), [](auto& e) {
        ASSERT_EQ(e.setNormalizedR(0.2, 0.4, 0.8, 1.0), 0);
        ASSERT_EQ(e.setTotalNumFrames(8), 0);
    });
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack words;
    edit(words, 12, visualAt(*s, 0, 5), [](auto& e) {
        ASSERT_EQ(e.setFrameRate(1, 25), 0);
        ASSERT_EQ(e.setTotalNumFrames(8), 0);
        ASSERT_EQ(e.setTitleString("Hey"), 0);
    });

    // Sound track 1: a silence from the start, then the music under the colour and the title.
    unsigned colourStart = 0;
    {
        const auto shown = storyboardSays(*board);
        colourStart = unsigned(std::find_if(shown.begin(), shown.end(), [](const Shown& x) { return x.solids; }) -
                               shown.begin());
        ASSERT_LT(colourStart, shown.size());
    }
    {
        std::unique_ptr<QBMediaPlayerPlayListEntryAudible> quiet(
            QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(1, 25, 30, 48000));
        ASSERT_EQ(s->SetPlayListEntryAudibleAtPlayListFrameIndex(quiet.get(), 1, 0, true, nullptr), 0u);
    }
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilence silence;
    edit(silence, 16, audibleAt(*s, 1, 0), [](auto& e) { ASSERT_EQ(e.setAudioDurationPlayListFrames(20), 0); });
    {
        auto song = QBObjCMediaPlayerPlayListEntryAudibleAudio::CreateWithFileName(musicFile.string(), 0);
        ASSERT_TRUE(song);
        QBMediaPlayerPlayListEntryAudible* a = nullptr;
        ASSERT_EQ(song->getCPPObject(&a), 0);
        ASSERT_EQ(s->SetPlayListEntryAudibleAtPlayListFrameIndex(a, 1, colourStart, true, nullptr), 0u);
    }
    // The gap before the music is the storyboard's own placeholder; the music is the last item.
    unsigned soundItems = 0, musicStart = 0, musicFrames = 0;
    ASSERT_EQ(s->GetNumAudibleTrackEntries(1, &soundItems), 0u);
    ASSERT_EQ(s->GetEntryStartAndDurationAudible(1, soundItems - 1, &musicStart, &musicFrames, true), 0u);
    ASSERT_EQ(musicStart, colourStart);
    ASSERT_EQ(musicFrames, 16u);
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio song;
    edit(song, 15, audibleAt(*s, 1, soundItems - 1), [](auto& e) { ASSERT_EQ(e.setNormalizedMasterGain(1.0), 0); });

    // The copy the document exports: the storyboard re-timed to the movie's size and grid.
    auto exported = Board::CreateWithStoryboard(board.get(), kWidth, kHeight, 1, 25, 48000, 1.0);
    ASSERT_TRUE(exported);
    const auto shown = storyboardSays(*exported);
    const unsigned frames = unsigned(shown.size());

    // The storyboard is what the edits asked for: it opens on the trimmed clip's frame 5, the
    // fast clip steps by two, the reversed one counts down from 21, and the ramp speeds up.
    std::vector<int> single;  // the one clip frame shown, or -1
    for (const Shown& x : shown) single.push_back(x.sources.size() == 1 && !x.solids && !x.titles ? int(x.sources[0]) : -1);
    ASSERT_EQ(single[0], 5);
    auto steps = [&](int from, int step, unsigned count) {
        const std::vector<int> want = [&] {
            std::vector<int> w;
            for (unsigned i = 0; i < count; ++i) w.push_back(from + step * int(i));
            return w;
        }();
        return std::search(single.begin(), single.end(), want.begin(), want.end()) != single.end();
    };
    EXPECT_TRUE(steps(5, 1, 10)) << "trimmed";
    EXPECT_TRUE(steps(20, 2, 6)) << "double speed";
    EXPECT_TRUE(steps(21, -1, 10)) << "reversed";
    {
        // The ramp from speed 1 to 3: from the clip's first frame, faster and faster, to its end.
        const auto rampStart = std::find(std::find(single.begin(), single.end(), 21), single.end(), 0);
        ASSERT_LT(rampStart, single.begin() + colourStart);
        const std::vector<int> ramp(rampStart, single.begin() + colourStart);
        ASSERT_GE(ramp.size(), 4u);
        const std::size_t mid = ramp.size() / 2;
        EXPECT_EQ(ramp.front(), 0);
        EXPECT_TRUE(std::is_sorted(ramp.begin(), ramp.end()));
        EXPECT_LT(ramp[mid] - ramp.front(), ramp.back() - ramp[mid]) << "the second half covers more of the clip";
        EXPECT_GE(ramp.back(), int(kClipFrames) - 3) << "to the clip's end";
        EXPECT_LT(ramp.size(), kClipFrames * 3 / 4) << "in less time than at speed 1";
    }
    const auto blends = std::count_if(shown.begin(), shown.end(), [](const Shown& x) { return x.sources.size() == 2; });
    EXPECT_GE(blends, 2) << "the dissolve shows two clip frames at once";
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const Shown& x) { return x.solids == 1; }), 8);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const Shown& x) { return x.titles == 1; }), 8);

    struct Kind {
        const char* name;
        Writer::Wrapper writer;
        bool intermediate;  // decoded by our codec, else by ffmpeg
        int tolerance;      // per colour component, decoded against the source
    };
    Kind kinds[] = {{"intermediate", qbhdWriter(), true, 3}, {"H.264", h264Writer(), false, 8}};
    for (Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(kind.writer);
        const fs::path movie = out_ / (std::string(kind.name) + ".mov");
        ASSERT_EQ(kind.writer->setFileName(movie.c_str()), 0);
        QBObjCMediaPlayerExporter exporter;
        auto receiver = std::make_shared<ExportReceiver>();
        ASSERT_EQ(exporter.setPlayList(exported.get()), 0);
        ASSERT_EQ(exporter.setEncoderFileWriter(kind.writer.get()), 0);
        ASSERT_EQ(exporter.addExportFinishedNotificationRequest(receiver), 0);
        ASSERT_EQ(exporter.addNormalizedExportProgressNotificationRequest(receiver), 0);
        ASSERT_EQ(exporter.addFrameIndexExportProgressNotificationRequest(receiver), 0);
        ASSERT_EQ(exporter.export_(), 0);
        ASSERT_EQ(receiver->await(), 0u);
        {
            std::lock_guard l(receiver->mutex);
            EXPECT_EQ(receiver->finishes, 1);
            ASSERT_FALSE(receiver->frames.empty());
            // Frames written in playlist order are each reported; H.264's, written in decode
            // order, only when they take the count further.
            if (kind.intermediate) {
                EXPECT_EQ(receiver->frames.size(), frames) << "one notice a frame";
            }
            EXPECT_EQ(std::adjacent_find(receiver->frames.begin(), receiver->frames.end(), std::greater_equal<>()),
                      receiver->frames.end())
                << "progress only goes forward";
            EXPECT_EQ(receiver->frames.back(), frames - 1);
            EXPECT_EQ(receiver->normalized.size(), receiver->frames.size());
            EXPECT_DOUBLE_EQ(receiver->normalized.back(), 1.0);
        }
        EXPECT_EQ(outputs(), std::vector<fs::path>{movie}) << "no temporary left";

        EXPECT_EQ(probe(movie, "-select_streams v:0 -count_packets -show_entries stream=width,height,r_frame_rate,"
                               "nb_read_packets"),
                  "width=64\nheight=36\nr_frame_rate=25/1\nnb_read_packets=" + std::to_string(frames) + "\n");
        EXPECT_EQ(probe(movie, "-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels"),
                  "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");

        // Every frame against the storyboard: a clip frame is that frame's colour, a dissolve
        // lies between its two frames, the colour item is its colour, the title shows text.
        const std::vector<Bytes> decoded =
            kind.intermediate ? codecFrames(movie) : ffmpegFrames(movie, kWidth, kHeight);
        ASSERT_EQ(decoded.size(), frames);
        for (unsigned f = 0; f < frames; ++f) {
            const auto c = centreOf(decoded[f], kWidth, kHeight);
            const Shown& x = shown[f];
            if (x.titles) {
                const auto [lo, hi] = std::minmax_element(decoded[f].begin(), decoded[f].end());
                EXPECT_GT(int(*hi) - int(*lo), 128) << "frame " << f << ": the title's text";
            } else if (x.solids) {
                const int want[3] = {204, 102, 51};  // blue 0.8, green 0.4, red 0.2 as B, G, R
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], want[k], kind.tolerance) << "frame " << f;
            } else if (x.sources.size() == 1) {
                EXPECT_EQ(sourceFrameOf(c, kClipFrames, kind.tolerance), int(x.sources[0])) << "frame " << f;
            } else {
                ASSERT_EQ(x.sources.size(), 2u) << "frame " << f;
                const auto a = qbfixture::colourOf(x.sources[0]), b = qbfixture::colourOf(x.sources[1]);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_GE(c[k], std::min<int>(a[k], b[k]) - kind.tolerance) << "frame " << f;
                    EXPECT_LE(c[k], std::max<int>(a[k], b[k]) + kind.tolerance) << "frame " << f;
                }
            }
        }

        // The sound, read back by ffmpeg: the trimmed clip's own samples until the dissolve,
        // and the music's from its first sample under the colour item.
        const fs::path pcm = out_ / "sound.s16";
        ASSERT_TRUE(ffmpeg({"-i", movie.string(), "-map", "0:a:0", "-f", "s16le", pcm.string()}));
        const Bytes bytes = readFile(pcm);
        fs::remove(pcm);
        ASSERT_EQ(bytes.size(), std::size_t(frames) * kSamplesPerFrame * 4);
        auto sampleAt = [&](std::size_t frame, unsigned c) {
            const std::size_t at = (frame * 2 + c) * 2;
            return std::uint16_t(bytes[at] | bytes[at + 1] << 8);
        };
        const unsigned dissolveStart =
            unsigned(std::find_if(shown.begin(), shown.end(), [](const Shown& x) { return x.sources.size() == 2; }) -
                     shown.begin());
        struct Stretch {
            const char* what;
            unsigned from, to;  // output frames
            std::size_t firstSource;  // sample frame
            unsigned offset;
        };
        for (const Stretch& st : {Stretch{"clip", 0, dissolveStart, 5 * kSamplesPerFrame, 0},
                                  Stretch{"music", colourStart, frames, 0, kMusicOffset}}) {
            std::size_t wrong = 0, first = 0;
            for (std::size_t j = 0; j < std::size_t(st.to - st.from) * kSamplesPerFrame; ++j)
                for (unsigned c = 0; c < 2; ++c)
                    if (sampleAt(st.from * kSamplesPerFrame + j, c) !=
                        std::uint16_t((st.firstSource + j) * 2 + c + st.offset))
                        if (!wrong++) first = j;
            EXPECT_EQ(wrong, 0u) << st.what << ": first wrong sample frame " << first;
        }
        fs::remove(movie);
    }
}

// A preview view is held while attached. One removed while an export runs is still drawn into
// until that export ends, so it must outlive the application's own reference.
TEST_F(ExporterWrapperTest, PreviewViewsAreHeldWhileAnExportCanDrawIntoThem)
{
    if (!qb::platform::EGLBackend::instance().available()) GTEST_SKIP() << "no EGL OpenGL";
    QBObjCMediaPlayerOpenGLInitArgs_SpecificLocation place;
    std::shared_ptr<QBObjCMediaPlayerVisualizer> view(
        QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(1, &place, 36, 0, 0, 64));
    std::shared_ptr<QBObjCMediaPlayerVisualizer> stranger(
        QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(1, &place, 36, 0, 0, 64));
    ASSERT_TRUE(view && stranger);

    QBObjCMediaPlayerExporter exporter;
    EXPECT_EQ(exporter.addMediaPlayerVisualizer(nullptr), 2);
    EXPECT_EQ(exporter.addMediaPlayerVisualizer(std::make_shared<QBObjCMediaPlayerVisualizer>()), 1);
    EXPECT_EQ(exporter.removeMediaPlayerVisualizer(stranger), 0);
    EXPECT_EQ(stranger.use_count(), 1) << "a view never added is not released";
    ASSERT_EQ(exporter.addMediaPlayerVisualizer(view), 0);
    EXPECT_EQ(view.use_count(), 2);

    auto board = solidBoard(4000);
    auto writer = qbhdWriter();
    ASSERT_EQ(writer->setFileName((out_ / "preview.mov").c_str()), 0);
    auto receiver = std::make_shared<ExportReceiver>();
    struct FirstFrames : GlobalCallerCallTarget, GlobalCallerFrameIndexExportProgressDelegate {
        std::mutex mutex;
        std::condition_variable cv;
        unsigned done = 0;
        void frameIndexExportProgressUpdated(unsigned f) override
        {
            std::lock_guard l(mutex);
            done = f;
            cv.notify_all();
        }
        bool await(unsigned f)
        {
            std::unique_lock l(mutex);
            return cv.wait_for(l, std::chrono::seconds(120), [&] { return done >= f; });
        }
    };
    auto progress = std::make_shared<FirstFrames>();
    ASSERT_EQ(exporter.setPlayList(board.get()), 0);
    ASSERT_EQ(exporter.setEncoderFileWriter(writer.get()), 0);
    ASSERT_EQ(exporter.addExportFinishedNotificationRequest(receiver), 0);
    ASSERT_EQ(exporter.addFrameIndexExportProgressNotificationRequest(progress), 0);
    ASSERT_EQ(exporter.export_(), 0);
    ASSERT_TRUE(progress->await(2));

    std::weak_ptr<QBObjCMediaPlayerVisualizer> watch = view;
    ASSERT_EQ(exporter.removeMediaPlayerVisualizer(view), 0);
    view.reset();
    EXPECT_FALSE(watch.expired()) << "the running export still draws into it";
    const unsigned before = progress->done;
    ASSERT_TRUE(progress->await(before + 3)) << "frames go on being drawn";
    ASSERT_EQ(exporter.cancelExport(), 0);
    ASSERT_EQ(receiver->await(), 31u);
    ASSERT_TRUE(awaitIdle(exporter));
    EXPECT_TRUE(watch.expired()) << "let go once the export ended";
}
