// A short playlist of codec clips played through the player into EGL surfaces: each frame the
// OpenGL visualizer shows is read back on its drawing thread, and the frames come in order with
// their own pictures, on the synchronous and on the asynchronous road.

#include "engine/playback/tests/GLReadback.h"
#include "codec/testing/MovieFixtures.h"
#include "engine/render/testing/PipelineTestSupport.h"
#include "engine/playback/tests/PlayerTestSupport.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playback/QBMediaPlayer.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/render/QBMediaPlayerRendererVisualImporter.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "platform/gl/EGLBackend.h"
#include "platform/periodic/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <mutex>
#include <set>

using namespace std::chrono_literals;
using gltest::RGBA;
using Vis = QBMediaPlayerVisualizerOpenGL;

namespace {

// Forwards to an OpenGL visualizer and reads the centre pixel back after every draw.
class ReadBackVisualizer : public QBMediaPlayerVisualizer {
public:
    explicit ReadBackVisualizer(Vis* inner) : inner_(inner) {}
    unsigned Draw(QBMediaPlayerImage* left, QBMediaPlayerImage* right) override
    {
        const unsigned s = inner_->Draw(left, right);
        const auto pixels = gltest::readBack(inner_.get());
        unsigned w = 0, h = 0;
        inner_->GetWindowSize(&w, &h);
        std::lock_guard lock(mutex_);
        if (s == 0 && pixels.size() == std::size_t(w) * h) shown_.push_back(pixels[(h / 2) * w + w / 2]);
        return s;
    }
    unsigned Flush() override { return inner_->Flush(); }
    unsigned Clear() override { return inner_->Clear(); }
    unsigned WindowPointToNormalizedImagePoint(double x, double y, unsigned w, unsigned h, double r, double* nx,
                                               double* ny) override
    {
        return inner_->WindowPointToNormalizedImagePoint(x, y, w, h, r, nx, ny);
    }
    unsigned GetWindowSize(unsigned* w, unsigned* h) override { return inner_->GetWindowSize(w, h); }
    unsigned GetImageVisualizationDimensions(unsigned w, unsigned h, unsigned* vw, unsigned* vh) override
    {
        return inner_->GetImageVisualizationDimensions(w, h, vw, vh);
    }
    std::uint32_t GetDecodeRequirements() override { return inner_->GetDecodeRequirements(); }
    bool ExplicitFlushRequired() override { return inner_->ExplicitFlushRequired(); }
    unsigned CallerWantsExplicitFlushWorkflow(bool yes) override { return inner_->CallerWantsExplicitFlushWorkflow(yes); }
    unsigned SwapEyes(bool s) override { return inner_->SwapEyes(s); }
    unsigned SetLetterboxSuggestion(bool l) override { return inner_->SetLetterboxSuggestion(l); }
    unsigned ShowWindow() override { return inner_->ShowWindow(); }
    unsigned HideWindow() override { return inner_->HideWindow(); }
    unsigned MaximizeWindow() override { return inner_->MaximizeWindow(); }
    unsigned MinimizeWindow() override { return inner_->MinimizeWindow(); }
    unsigned PrepareForThreadedDrawing() override { return inner_->PrepareForThreadedDrawing(); }
    unsigned ReleaseFromThreadedDrawing() override { return inner_->ReleaseFromThreadedDrawing(); }

    std::vector<RGBA> Shown()
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    std::unique_ptr<Vis> inner_;
    std::mutex mutex_;
    std::vector<RGBA> shown_;
};

// The picture of the clips that looks like `c`, or -1. Each clip shows its pictures 0 to n - 1,
// each in a colour of its own.
int pictureOf(RGBA c, unsigned clipFrames)
{
    for (unsigned f = 0; f < clipFrames; ++f) {
        const auto bgra = qbfixture::colourOf(f);
        if (std::abs(int(c[0]) - bgra[2]) <= 3 && std::abs(int(c[1]) - bgra[1]) <= 3 && std::abs(int(c[2]) - bgra[0]) <= 3)
            return int(f);
    }
    return -1;
}

// Plays the playlist from its start to its end into a 64 x 48 OpenGL visualizer and gives the
// centre pixel of every frame drawn.
// Plays `frames` frames at 40 ms ticks on a fake clock. A frame the road has not delivered at its
// tick is waited for on that clock, which does not move until the next advance: each tick's frame
// is drawn before time goes on.
void playThrough(QBMediaPlayerPlayListStandard& playlist, unsigned queueDepth, int ticks, unsigned frames,
                 std::vector<RGBA>& shown)
{
    qb::platform::FakeClock clock;
    std::unique_ptr<Vis> gl(gltest::makeVisualizer(Vis::TypeStandard2D, 64, 48));
    ASSERT_NE(gl, nullptr);
    ReadBackVisualizer visualizer(gl.release());
    QBMediaPlayer player(clock);
    ASSERT_EQ(player.SetPlayList(&playlist), 0u);
    ASSERT_EQ(player.SetResolution(QBMediaPlayerEnums::ResolutionFull), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
    ASSERT_EQ(player.SetAsyncRenderPipelineQueueDepth(queueDepth), 0u);
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(0, true), 0u);
    ASSERT_EQ(player.RefreshVideo(true), 0u);
    ASSERT_EQ(player.SetPlaySpeed(1), 0u);
    for (int i = 0; i < ticks; ++i) {
        clock.advance(40ms);
        ASSERT_TRUE(playertest::eventually(
            [&] { return visualizer.Shown().size() >= std::min<std::size_t>(std::size_t(i) + 2, frames + 1); }))
            << "tick " << i << ": " << visualizer.Shown().size() << " shown, "
            << player.GetPresentationCounts().dropped << " dropped, " << player.GetPresentationCounts().passedOver
            << " passed over";
    }
    ASSERT_TRUE(playertest::eventually([&] {
        std::int32_t s = 1;
        player.GetPlaySpeed(&s);
        return s == 0;
    })) << "stopped at the end";
    shown = visualizer.Shown();
    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(&visualizer), 0u);
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qb::platform::EGLBackend::instance().available()) GTEST_SKIP() << "no EGL OpenGL";
    }
    pipelinetest::ScratchDir dir_;
};

}  // namespace

TEST_F(Playback, ClipsPlayIntoTheOpenGLVisualizerFrameByFrameInOrder)
{
    constexpr unsigned kClipFrames = 6;
    std::unique_ptr<QBMediaPlayerPlayListStandard> playlist(QBMediaPlayerPlayListStandard::Create(64, 48, 1, 25, 48000, 1.0));
    for (unsigned clip = 0; clip < 2; ++clip) {
        const std::string path = (dir_.path() / ("clip" + std::to_string(clip) + ".mov")).string();
        qbfixture::MovieSpec spec;
        spec.frames = kClipFrames + 2;
        ASSERT_TRUE(qbfixture::writeMovie(path, spec));
        QBMediaPlayerFileInfoVideoEx info;
        ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(path, &info), 0u);
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
            QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(path, info, true, nullptr));
        ASSERT_NE(video, nullptr);
        ASSERT_EQ(video->SetFrameIndexPointOut(kClipFrames - 1), 0u);  // pictures 0 to n - 1, the out frame the last
        ASSERT_EQ(playlist->SetPlayListEntryVisual(video.get(), 0, clip, true, nullptr), 0u);
    }
    unsigned total = 0;
    ASSERT_EQ(playlist->GetTotalNumPlayableFrames(&total), 0u);
    ASSERT_EQ(total, 2 * kClipFrames);

    for (unsigned depth : {0u, 4u}) {
        SCOPED_TRACE(depth ? "asynchronous road" : "synchronous road");
        std::vector<RGBA> shown;
        playThrough(*playlist, depth, 20, 2 * kClipFrames, shown);
        std::vector<int> pictures;
        for (RGBA c : shown) pictures.push_back(pictureOf(c, kClipFrames));
        std::vector<int> expected;
        for (int f = 0; f < int(2 * kClipFrames); ++f) expected.push_back(f % int(kClipFrames));
        expected.push_back(int(kClipFrames) - 1);  // the end: the last frame again, then the stop
        EXPECT_EQ(pictures, expected);
    }

    // White balance samples the play-head frame's video: picture 3, flat, at 16 bits.
    QBMediaPlayer player;
    ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(kClipFrames + 3, true), 0u);
    const auto bgra = qbfixture::colourOf(3);
    for (unsigned side : {1u, 4u, 1000u}) {
        double r = 0, g = 0, b = 0;
        ASSERT_EQ(player.GetNormalizedRGB(1.0, 0.0, side, 1, &r, &g, &b, false), 0u) << side;
        EXPECT_NEAR(r, bgra[2] / 255.0, 0.01) << side;
        EXPECT_NEAR(g, bgra[1] / 255.0, 0.01) << side;
        EXPECT_NEAR(b, bgra[0] / 255.0, 0.01) << side;
    }
}

// A clip's corrections, its codec user data, are in every frame played: a blue gain of 0.
TEST_F(Playback, AClipsCorrectionsShowInEveryFramePlayed)
{
    constexpr unsigned kClipFrames = 4;
    std::unique_ptr<QBMediaPlayerPlayListStandard> playlist(QBMediaPlayerPlayListStandard::Create(64, 48, 1, 25, 48000, 1.0));
    const std::string path = (dir_.path() / "clip.mov").string();
    qbfixture::MovieSpec spec;
    spec.frames = kClipFrames;
    ASSERT_TRUE(qbfixture::writeMovie(path, spec));
    QBMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(path, &info), 0u);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(path, info, true, nullptr));
    ASSERT_NE(video, nullptr);
    std::vector<std::uint8_t> bytes{'P', 'R', 'C', 'S', 4, 0, 0, 'L', 0xFF, 0xFF, 0, 0, 'R', 'G', 'B', 'G', 12, 0, 0, 'f'};
    for (float g : {1.0f, 1.0f, 0.0f}) {
        std::uint8_t b[4];
        std::memcpy(b, &g, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> corrections(
        QBMediaPlayerImporterUserDataQBHD::Create(bytes.data(), bytes.size()));
    ASSERT_NE(corrections, nullptr);
    ASSERT_EQ(video->SetImporterUserData(corrections.get()), 0u);
    ASSERT_EQ(playlist->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);

    std::vector<RGBA> shown;
    playThrough(*playlist, 0, 10, kClipFrames, shown);
    ASSERT_GE(shown.size(), std::size_t(kClipFrames));
    for (std::size_t i = 0; i < kClipFrames; ++i) {
        const auto bgra = qbfixture::colourOf(unsigned(i));
        EXPECT_NEAR(int(shown[i][0]), bgra[2], 3) << "frame " << i << ": red";
        EXPECT_NEAR(int(shown[i][1]), bgra[1], 3) << "frame " << i << ": green";
        EXPECT_NEAR(int(shown[i][2]), 0, 3) << "frame " << i << ": blue";
    }
}

namespace {

// Passes import requests on to the file importers, except the one for a chosen playlist frame,
// which it holds until cancelled; counts the imports asked for on the synchronous road.
class GateImporter : public QBMediaPlayerRendererVisualImporter {
public:
    GateImporter(QBMediaPlayerRendererVisualImporter* files, unsigned held) : files_(files), held_(held) {}
    unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info) override
    {
        ++syncImports;
        return files_->GetImagesSync(info);
    }
    unsigned StartUpAsync() override { return files_->StartUpAsync(); }
    unsigned ShutDownAsync() override { return files_->ShutDownAsync(); }
    unsigned QueueImportRequests(const std::vector<ImportRequest>& requests) override
    {
        std::vector<ImportRequest> passed;
        std::lock_guard lock(mutex_);
        for (const auto& r : requests) {
            if (r.playListFrameIndex == held_) {
                heldGUIDs_.insert(r.importGUID.Get());
                ++unpumped_;
            } else {
                passed.push_back(r);
            }
        }
        return passed.empty() ? 0 : files_->QueueImportRequests(passed);
    }
    unsigned Pump(unsigned n) override
    {
        std::lock_guard lock(mutex_);
        const unsigned skip = std::min(n, unpumped_);
        unpumped_ -= skip;
        return files_->Pump(n - skip);
    }
    unsigned Cancel(const std::set<std::string>& guids) override
    {
        {
            std::lock_guard lock(mutex_);
            for (const auto& g : guids) heldCancelled += int(heldGUIDs_.erase(g));
        }
        return files_->Cancel(guids);
    }
    std::atomic<int> syncImports{0}, heldCancelled{0};

private:
    QBMediaPlayerRendererVisualImporter* files_;
    unsigned held_;
    std::mutex mutex_;
    std::set<std::string> heldGUIDs_;
    unsigned unpumped_ = 0;
};

struct ShownFrames : GlobalCallerCallTarget, GlobalCallerFrameIndexLocationDelegate {
    void frameIndexPlayListLocationUpdated(unsigned f) override
    {
        std::lock_guard lock(mutex);
        frames.push_back(f);
    }
    std::vector<unsigned> Frames()
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::mutex mutex;
    std::vector<unsigned> frames;
};

}  // namespace

namespace {

// A 64x48 storyboard at 25 frames a second holding one clip of `frames` codec frames, written in
// `dir`; `sameFrames`: every frame the same picture (cheap to decode).
std::unique_ptr<QBMediaPlayerPlayListStandard> oneClipStoryboard(const pipelinetest::ScratchDir& dir, unsigned frames,
                                                                 bool sameFrames)
{
    const std::string path = (dir.path() / "clip.mov").string();
    qbfixture::MovieSpec spec;
    spec.frames = frames;
    spec.sameFrames = sameFrames;
    EXPECT_TRUE(qbfixture::writeMovie(path, spec));
    QBMediaPlayerFileInfoVideoEx info;
    EXPECT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(path, &info), 0u);
    std::unique_ptr<QBMediaPlayerPlayListStandard> playlist(QBMediaPlayerPlayListStandard::Create(64, 48, 1, 25, 48000, 1.0));
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(path, info, true, nullptr));
    if (!video) {
        ADD_FAILURE() << "no clip made of " << path;
        return playlist;
    }
    EXPECT_EQ(playlist->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);
    return playlist;
}

}  // namespace

TEST(PlaybackPacing, ALateFrameIsDroppedOnTheAsynchronousRoadAndTheNextIsOnTime)
{
    pipelinetest::ScratchDir dir;
    const auto playlist = oneClipStoryboard(dir, 10, false);
    ASSERT_FALSE(::testing::Test::HasFailure());

    qb::platform::FakeClock clock;
    playertest::RecordingVisualizer visualizer;
    std::unique_ptr<GateImporter> gatePtr;  // outlives the player, which may use it until it ends
    QBMediaPlayer player(clock);
    // Frame 3 is held on the road for good: it is late at its tick and never comes.
    gatePtr = std::make_unique<GateImporter>(player.VisualRenderer().ImporterManager(), 3);
    GateImporter& gate = *gatePtr;
    ASSERT_EQ(player.VisualRenderer().SetImporter(&gate), 0u);
    auto shown = std::make_shared<ShownFrames>();
    ASSERT_EQ(player.AddFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(shown)), 0u);
    ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
    ASSERT_EQ(player.SetAsyncRenderPipelineQueueDepth(3), 0u);
    ASSERT_EQ(player.SetPlaySpeed(1), 0u);

    // Ticks every 40 ms. A frame not there at its tick is waited for on the fake clock, which does
    // not move meanwhile: frames the road delivers are drawn at their own tick, whatever the load.
    auto shownAre = [&](std::vector<unsigned> expected) -> ::testing::AssertionResult {
        if (playertest::eventually([&] { return shown->Frames() == expected; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frames shown: " << ::testing::PrintToString(shown->Frames());
    };
    clock.advance(40ms);
    ASSERT_TRUE(shownAre({0, 1}));  // 0: the play head's place when the playlist is set
    clock.advance(40ms);
    ASSERT_TRUE(shownAre({0, 1, 2}));
    // Frames 4 and 5 are in flight behind the held one (the road is 3 deep), so the drop below
    // sheds frame 6, the next not dispatched.
    ASSERT_TRUE(playertest::eventually([&] { return player.VisualRenderer().NumCompletedFrames() == 2; }));
    // Frame 3's tick at 120 ms waits half a period for it, then drops it; the wait does not
    // delay the next tick, which comes at its own time (160 ms) and shows frame 4, which the road
    // had in flight all along.
    clock.advance(40ms);
    EXPECT_EQ(shown->Frames(), (std::vector<unsigned>{0, 1, 2}));
    clock.advance(40ms);
    EXPECT_TRUE(shownAre({0, 1, 2, 4}));
    for (int i = 0; i < 3; ++i) clock.advance(40ms);
    EXPECT_TRUE(shownAre({0, 1, 2, 4, 5, 7}));
    EXPECT_EQ(gate.syncImports, 0) << "nothing is rendered on the pacing thread";
    EXPECT_EQ(gate.heldCancelled, 1) << "the road lets go of the late frame";
    const auto counts = player.GetPresentationCounts();
    EXPECT_EQ(counts.dropped, 1u);
    EXPECT_EQ(counts.passedOver, 1u);
    EXPECT_EQ(counts.renderedInPlace, 0u);
    EXPECT_EQ(counts.skipped, 2u) << "the person saw frames 3 and 6 go missing";
    ASSERT_EQ(player.SetPlaySpeed(0), 0u);
    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(&visualizer), 0u);
    ASSERT_EQ(player.VisualRenderer().SetImporter(nullptr), 0u);
}

namespace {

// Holds every import request the road queues, completing none, and remembers which clip file
// each was for, by playlist frame.
class HoldingImporter : public QBMediaPlayerRendererVisualImporter {
public:
    explicit HoldingImporter(QBMediaPlayerRendererVisualImporter* files) : files_(files) {}
    unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info) override { return files_->GetImagesSync(info); }
    unsigned StartUpAsync() override { return files_->StartUpAsync(); }
    unsigned ShutDownAsync() override { return files_->ShutDownAsync(); }
    unsigned QueueImportRequests(const std::vector<ImportRequest>& requests) override
    {
        std::lock_guard lock(mutex_);
        for (const auto& r : requests) held_[r.playListFrameIndex].insert({r.importGUID.Get(), r.fileName});
        return 0;
    }
    unsigned Pump(unsigned) override { return 0; }
    unsigned Cancel(const std::set<std::string>& guids) override
    {
        std::lock_guard lock(mutex_);
        for (auto& [frame, requests] : held_)
            std::erase_if(requests, [&](const auto& r) { return guids.count(r.first) != 0; });
        std::erase_if(held_, [](const auto& entry) { return entry.second.empty(); });
        return 0;
    }
    // Frame -> the files of its requests still held.
    std::map<unsigned, std::set<std::string>> Held()
    {
        std::lock_guard lock(mutex_);
        std::map<unsigned, std::set<std::string>> files;
        for (const auto& [frame, requests] : held_)
            for (const auto& r : requests) files[frame].insert(r.second);
        return files;
    }

private:
    QBMediaPlayerRendererVisualImporter* files_;
    std::mutex mutex_;
    std::map<unsigned, std::set<std::pair<std::string, std::string>>> held_;
};

}  // namespace

// Inside a dissolve every frame needs a decode of each clip: the road's depth counts frames, so
// both decodes of each of the frames ahead are in flight at once, not one frame's worth.
TEST(PlaybackPacing, ADissolveKeepsBothDecodesOfEveryFrameAheadInFlight)
{
    pipelinetest::ScratchDir dir;
    std::unique_ptr<QBMediaPlayerPlayListStandard> playlist(QBMediaPlayerPlayListStandard::Create(64, 48, 1, 25, 48000, 1.0));
    std::string paths[2];
    for (int i = 0; i < 2; ++i) {
        paths[i] = (dir.path() / ("clip" + std::to_string(i) + ".mov")).string();
        qbfixture::MovieSpec spec;
        spec.frames = 12;
        spec.sameFrames = true;
        ASSERT_TRUE(qbfixture::writeMovie(paths[i], spec));
        QBMediaPlayerFileInfoVideoEx info;
        ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(paths[i], &info), 0u);
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
            QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(paths[i], info, true, nullptr));
        ASSERT_NE(video, nullptr);
        if (i == 0) {
            // The last third of the first clip over the first third of the second: frames 8 to 11.
            QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
            dissolve.SetFrontEntryNormalizedTransitionStart(2.0 / 3.0);
            dissolve.SetBackEntryNormalizedTransitionEnd(1.0 / 3.0);
            ASSERT_EQ(video->SetTransition(&dissolve), 0u);
        }
        ASSERT_EQ(playlist->SetPlayListEntryVisual(video.get(), 0, unsigned(i), true, nullptr), 0u);
    }

    qb::platform::FakeClock clock;
    playertest::RecordingVisualizer visualizer;
    std::unique_ptr<HoldingImporter> holdPtr;  // outlives the player, which may use it until it ends
    QBMediaPlayer player(clock);
    holdPtr = std::make_unique<HoldingImporter>(player.VisualRenderer().ImporterManager());
    HoldingImporter& hold = *holdPtr;
    ASSERT_EQ(player.VisualRenderer().SetImporter(&hold), 0u);
    ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
    ASSERT_EQ(player.SetAsyncRenderPipelineQueueDepth(3), 0u);
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(8, true), 0u);
    ASSERT_EQ(player.SetPlaySpeed(1), 0u);

    // The clock never moves: the road fills to its depth and waits for its held decodes.
    const std::set<std::string> both(std::begin(paths), std::end(paths));
    const std::map<unsigned, std::set<std::string>> expected{{8, both}, {9, both}, {10, both}};
    EXPECT_TRUE(playertest::eventually([&] { return hold.Held() == expected; }))
        << "held: " << ::testing::PrintToString(hold.Held());
    ASSERT_EQ(player.SetPlaySpeed(0), 0u);
    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(&visualizer), 0u);
    ASSERT_EQ(player.VisualRenderer().SetImporter(nullptr), 0u);
}

namespace {

// A road slower than the play rate: holds every import request from `from` on and lets the test
// finish them one at a time, lowest frame first; requests cancelled meanwhile are never finished.
class MeteredImporter : public QBMediaPlayerRendererVisualImporter {
public:
    MeteredImporter(QBMediaPlayerRendererVisualImporter* files, unsigned from) : files_(files), from_(from) {}
    unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info) override { return files_->GetImagesSync(info); }
    unsigned StartUpAsync() override { return files_->StartUpAsync(); }
    unsigned ShutDownAsync() override { return files_->ShutDownAsync(); }
    unsigned QueueImportRequests(const std::vector<ImportRequest>& requests) override
    {
        std::vector<ImportRequest> passed;
        {
            std::lock_guard lock(mutex_);
            for (const auto& r : requests)
                if (r.playListFrameIndex >= from_)
                    held_[r.playListFrameIndex].push_back(r);
                else
                    passed.push_back(r);
        }
        return forward(passed);
    }
    // The files' importer is pumped as requests are let through.
    unsigned Pump(unsigned) override { return 0; }
    unsigned Cancel(const std::set<std::string>& guids) override
    {
        {
            std::lock_guard lock(mutex_);
            for (auto& [frame, requests] : held_)
                std::erase_if(requests, [&](const ImportRequest& r) { return guids.count(r.importGUID.Get()) != 0; });
            std::erase_if(held_, [](const auto& entry) { return entry.second.empty(); });
            ++cancels_;
        }
        return files_->Cancel(guids);
    }
    // Lets the lowest frame held through and gives it; nothing when none is held.
    std::optional<unsigned> FinishOne()
    {
        std::vector<ImportRequest> requests;
        unsigned frame = 0;
        {
            std::lock_guard lock(mutex_);
            if (held_.empty()) return std::nullopt;
            frame = held_.begin()->first;
            requests = std::move(held_.begin()->second);
            held_.erase(held_.begin());
        }
        forward(requests);
        return frame;
    }
    // Cancels that reached the importer.
    unsigned Cancels()
    {
        std::lock_guard lock(mutex_);
        return cancels_;
    }

private:
    unsigned forward(const std::vector<ImportRequest>& requests)
    {
        if (requests.empty()) return 0;
        if (unsigned s = files_->QueueImportRequests(requests)) return s;
        return files_->Pump(unsigned(requests.size()));
    }

    QBMediaPlayerRendererVisualImporter* files_;
    unsigned from_;
    std::mutex mutex_;
    std::map<unsigned, std::vector<ImportRequest>> held_;
    unsigned cancels_ = 0;
};

}  // namespace

// A road slower than the play rate (one frame every 40 ms) that can still show two frames in
// three or more. The frames it was rendering when it fell behind used to come late one after
// another and go together; it now gives up every other one at once, sheds a frame ahead only
// where one next to it stays, and waits longer for a frame beside a missing one, so no two frames
// go missing in a row and few it finished go unshown.
TEST(PlaybackPacing, ARoadSlowerThanThePlayRateLosesNoTwoFramesInARow)
{
    pipelinetest::ScratchDir dir;
    const auto playlist = oneClipStoryboard(dir, 60, true);
    ASSERT_FALSE(::testing::Test::HasFailure());

    using Ms = std::chrono::milliseconds;
    // Milliseconds the road takes a frame: four frames in five, two in three.
    for (int cadence : {50, 60}) {
        SCOPED_TRACE(std::to_string(cadence) + " ms a frame");
        qb::platform::FakeClock clock;
        playertest::RecordingVisualizer visualizer;
        std::unique_ptr<MeteredImporter> meterPtr;  // outlives the player, which may use it until it ends
        QBMediaPlayer player(clock);
        // The first frames are there as playback starts; the road falls behind after them.
        constexpr unsigned kReady = 6;
        meterPtr = std::make_unique<MeteredImporter>(player.VisualRenderer().ImporterManager(), kReady);
        MeteredImporter& meter = *meterPtr;
        ASSERT_EQ(player.VisualRenderer().SetImporter(&meter), 0u);
        auto shown = std::make_shared<ShownFrames>();
        ASSERT_EQ(player.AddFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(shown)),
                  0u);
        ASSERT_EQ(playlist->SetFrameIndexPlayHeadLocation(0, true), 0u);
        ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
        ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
        ASSERT_EQ(player.SetAsyncRenderPipelineQueueDepth(kReady), 0u);
        ASSERT_EQ(player.SetPlaySpeed(1), 0u);

        // Time goes on 5 ms at a step, and the road's frames come off the tick (5 ms past every
        // 20). Before the road finishes a frame, the frames given up so far have reached it (a
        // cancel queued behind theirs has), and the finished frame is in (completed or on
        // screen) before time goes on, whatever the machine's load.
        auto arrived = [&] { return player.VisualRenderer().NumCompletedFrames() + shown->Frames().size(); };
        unsigned finished = 0;
        for (Ms at{5}, nextFinish{cadence + 5}; at <= Ms(1800); at += Ms(5)) {
            clock.advance(Ms(5));
            if (at < nextFinish) continue;
            nextFinish += Ms(cadence);
            const unsigned cancels = meter.Cancels();
            ASSERT_EQ(player.VisualRenderer().CancelFrameAsync(1000000), 0u);
            ASSERT_TRUE(playertest::eventually([&] { return meter.Cancels() > cancels; }));
            const std::size_t before = arrived();
            const std::optional<unsigned> frame = meter.FinishOne();
            if (!frame) continue;
            ++finished;
            ASSERT_TRUE(playertest::eventually([&] { return arrived() > before; }))
                << "frame " << *frame << " at " << at.count() << " ms";
            clock.settle();
        }
        ASSERT_EQ(player.SetPlaySpeed(0), 0u);

        const std::vector<unsigned> frames = shown->Frames();
        std::string list;
        for (unsigned f : frames) list += std::to_string(f) + " ";
        unsigned longestGap = 0, missing = 0, finishedShown = 0;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (frames[i] > frames[i - 1] + 1) {
                longestGap = std::max(longestGap, frames[i] - frames[i - 1] - 1);
                missing += frames[i] - frames[i - 1] - 1;
            }
            finishedShown += frames[i] >= kReady ? 1 : 0;
        }
        EXPECT_EQ(longestGap, 1u) << "frames shown: " << list;
        // The road's time goes to frames shown: a frame it finished and then saw go is time lost.
        EXPECT_GE(finishedShown * 10, finished * 9) << finished << " finished; frames shown: " << list;
        EXPECT_EQ(player.GetPresentationCounts().skipped, missing);
        ASSERT_EQ(player.RemoveMediaPlayerVisualizer(&visualizer), 0u);
        ASSERT_EQ(player.VisualRenderer().SetImporter(nullptr), 0u);
    }
}
