// A short playlist of codec clips played through the player into EGL surfaces: each frame the
// OpenGL visualizer shows is read back on its drawing thread, and the frames come in order with
// their own pictures, on the synchronous and on the asynchronous road.

#include "engine/playback/tests/GLReadback.h"
#include "engine/media/tests/MovieFixtures.h"
#include "engine/render/tests/PipelineTestSupport.h"
#include "engine/playback/tests/PlayerTestSupport.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playback/QBMediaPlayer.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "platform/gl/EGLBackend.h"
#include "platform/periodic/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
        ASSERT_EQ(video->SetFrameIndexPointOut(kClipFrames), 0u);  // pictures 0 to n - 1
        ASSERT_EQ(playlist->SetPlayListEntryVisual(video.get(), 0, clip, true, nullptr), 0u);
    }
    unsigned total = 0;
    ASSERT_EQ(playlist->GetTotalNumPlayableFrames(&total), 0u);
    ASSERT_EQ(total, 2 * kClipFrames);

    for (unsigned depth : {0u, 4u}) {
        SCOPED_TRACE(depth ? "asynchronous road" : "synchronous road");
        qb::platform::FakeClock clock;
        std::unique_ptr<Vis> gl(gltest::makeVisualizer(Vis::TypeStandard2D, 64, 48));
        ASSERT_NE(gl, nullptr);
        ReadBackVisualizer visualizer(gl.release());
        QBMediaPlayer player(clock);
        ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
        ASSERT_EQ(player.SetResolution(QBMediaPlayerEnums::ResolutionFull), 0u);
        ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
        ASSERT_EQ(player.SetAsyncRenderPipelineQueueDepth(depth), 0u);
        ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(0, true), 0u);
        ASSERT_EQ(player.RefreshVideo(true), 0u);
        ASSERT_EQ(player.SetPlaySpeed(1), 0u);
        for (int i = 0; i < 20; ++i) clock.advance(40ms);
        ASSERT_TRUE(playertest::eventually([&] {
            std::int32_t s = 1;
            player.GetPlaySpeed(&s);
            return s == 0;
        })) << "stopped at the end";
        std::vector<int> pictures;
        for (RGBA c : visualizer.Shown()) pictures.push_back(pictureOf(c, kClipFrames));
        std::vector<int> expected;
        for (int f = 0; f < int(2 * kClipFrames); ++f) expected.push_back(f % int(kClipFrames));
        expected.push_back(int(kClipFrames) - 1);  // the end: the last frame again, then the stop
        EXPECT_EQ(pictures, expected);
        ASSERT_EQ(player.RemoveMediaPlayerVisualizer(&visualizer), 0u);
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
