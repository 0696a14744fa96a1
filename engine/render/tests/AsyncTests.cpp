#include "engine/render/testing/PipelineTestSupport.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerDispatcher.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerRoadPace.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace pipelinetest;
using Renderer = QBMediaPlayerRendererVisual;
using Standard = QBMediaPlayerPlayListStandard;

namespace {

// Twelve frames of six solid colours, two frames each; frame f shows colour f / 2.
std::unique_ptr<Standard> colourSteps()
{
    std::unique_ptr<Standard> p(Standard::Create(64, 36, 1, 25, 48000, 1.0));
    for (unsigned i = 0; i < 6; ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(i / 10.0, 0, 1, 1, 2, 1, 25));
        EXPECT_EQ(p->SetPlayListEntryVisual(s.get(), 0, i, true, nullptr), 0u);
    }
    return p;
}

std::uint8_t redOf(QBMediaPlayerImageSet& set)
{
    QBMediaPlayerImage* main = nullptr;
    set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &main);
    return main ? pixelsOf(main)[2] : 0;
}

// The consumer's side: asks for a frame until it is there (seconds at most).
unsigned await(Renderer* renderer, unsigned frame, QBMediaPlayerImageSet* set, unsigned option)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    unsigned status = 16;
    while (std::chrono::steady_clock::now() < until) {
        status = renderer->GetImageSetAsync(frame, set, option);
        if (status != 16) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

class AsyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(v, dir_.path().c_str(), 1);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ScratchDir dir_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(AsyncTest, FramesArriveInOrderWithTheirOwnPictures)
{
    auto playlist = colourSteps();
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    QBMediaPlayerImageSet set;
    EXPECT_EQ(renderer.GetImageSetAsync(0, &set, 2), 19u) << "not started";
    ASSERT_EQ(renderer.StartUpAsync(0, 1, 0), 0u);
    EXPECT_EQ(renderer.StartUpAsync(0, 1, 0), 18u);
    EXPECT_EQ(renderer.SetRenderBitDepth(QBMediaPlayerEnums::BitDepth8), 18u) << "refused while started";
    EXPECT_EQ(renderer.SetAsyncFailureCancelThreshold(1000000), 0u);
    for (unsigned f = 0; f < 12; ++f) {
        ASSERT_EQ(await(&renderer, f, &set, 0), 0u) << "frame " << f;
        EXPECT_EQ(redOf(set), unsigned((f / 2) / 10.0 * 255)) << "frame " << f;
        renderer.ReleaseImages(&set);
    }
    EXPECT_EQ(renderer.GetImageSetAsync(12, &set, 0), 37u);
    ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
    EXPECT_EQ(renderer.ShutDownAsync(true), 19u);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u) << "every image came back";

    // A second start renders again from where it is asked to.
    ASSERT_EQ(renderer.StartUpAsync(8, 3, 5000), 0u);
    ASSERT_EQ(await(&renderer, 8, &set, 0), 0u);
    EXPECT_EQ(redOf(set), unsigned(0.4 * 255));
    renderer.ReleaseImages(&set);
    ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST_F(AsyncTest, ASkipAheadCancelsTheFramesBelowItsRestartPoint)
{
    auto playlist = colourSteps();
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    // The start waits for its three frames, so exactly frames 0 to 2 were dispatched.
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 20000), 0u);
    QBMediaPlayerImageSet set;
    // Frame 9 was never dispatched: one miss skips ahead by the queue depth, past frames 0 to 5.
    ASSERT_EQ(renderer.GetImageSetAsync(9, &set, 2), 16u);
    for (unsigned f : {0u, 3u, 5u}) EXPECT_EQ(renderer.GetImageSetAsync(f, &set, 2), 35u) << f;
    ASSERT_EQ(await(&renderer, 6, &set, 1), 0u);
    EXPECT_EQ(redOf(set), unsigned(0.3 * 255));
    renderer.ReleaseImages(&set);
    ASSERT_EQ(await(&renderer, 7, &set, 1), 0u);  // without a second skip-ahead
    renderer.ReleaseImages(&set);
    // The cancelled frames never arrive: frame 2 is no longer rendered, so asking for it only
    // skips ahead again.
    EXPECT_EQ(renderer.GetImageSetAsync(2, &set, 1), 16u);
    EXPECT_TRUE(set.Empty());
    ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

namespace {

// Polls until `done` holds (seconds at most).
template <class F>
bool eventually(F done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(RoadPace, ARoadSkipsFramesEvenlyOnceItWasLateAndStopsOnceItKeepsUp)
{
    // Events at 40 ms a frame: 'L' a frame too late, 'O' a frame ready at its slot, 'S' the next
    // dispatch (its skip recorded).
    struct Case {
        const char* name;
        const char* events;
        std::vector<unsigned> skips;
    };
    for (const Case& c : {
             Case{"never late", "OOSSS", {0, 0, 0}},
             // 50 ms a frame: one skip in four dispatches.
             Case{"late once", "LSSSS", {0, 0, 0, 1}},
             // 62.5 ms: the fractions carry over.
             Case{"late twice", "LLSSSSSSSS", {0, 1, 0, 1, 0, 1, 0, 1}},
             Case{"slide show at most", "LLLLLLLLLLLLLLLLSS", {7, 7}},
             // On-time frames bring the estimate back; after enough of them nothing is skipped.
             Case{"recovers", "LOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOSSSSSS", {0, 0, 0, 0, 0, 0}},
         }) {
        SCOPED_TRACE(c.name);
        QBMediaPlayerRoadPace pace;
        std::vector<unsigned> skips;
        for (const char* e = c.events; *e; ++e) {
            if (*e == 'L') pace.Late(40);
            if (*e == 'O') pace.OnTime(40);
            if (*e == 'S') skips.push_back(pace.NextSkip(40));
        }
        EXPECT_EQ(skips, c.skips);
    }
    // The fault this guards: a thinned road kept thinning for ever. Here it thins while late,
    // and a few on-time frames later renders every frame again.
    QBMediaPlayerRoadPace pace;
    pace.Late(40);
    pace.Late(40);
    EXPECT_DOUBLE_EQ(pace.MeanIntervalMs(), 62.5);
    unsigned skipped = 0;
    for (int i = 0; i < 8; ++i) skipped += pace.NextSkip(40);
    EXPECT_GT(skipped, 0u);
    int onTime = 0;
    while (pace.MeanIntervalMs() > 0 && onTime < 100) {
        pace.OnTime(40);
        ++onTime;
    }
    EXPECT_LT(onTime, 40);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pace.NextSkip(40), 0u);
    // A zero or unknown period changes nothing.
    QBMediaPlayerRoadPace unknown;
    unknown.Late(0);
    EXPECT_EQ(unknown.NextSkip(0), 0u);
    EXPECT_DOUBLE_EQ(unknown.MeanIntervalMs(), 0);
}

TEST_F(AsyncTest, TheRoadStaysFullAcrossJumpsAndALateDropShedsOneFrameAhead)
{
    auto playlist = colourSteps();
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    // The start waits for its three frames, so exactly frames 0 to 2 were dispatched.
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 20000), 0u);
    auto held = [&] { return renderer.NumCompletedFrames() + renderer.NumFramesInFlight(); };
    QBMediaPlayerImageSet set;
    ASSERT_EQ(renderer.GetImageSetAsync(0, &set, 1), 0u);
    renderer.ReleaseImages(&set);
    ASSERT_TRUE(eventually([&] { return renderer.NumCompletedFrames() == 3; }));  // 1 to 3
    // The play head jumps over frame 1: the road refills by two, not one, and stays 3 deep.
    ASSERT_EQ(renderer.GetImageSetAsync(2, &set, 1), 0u);
    renderer.ReleaseImages(&set);
    ASSERT_TRUE(eventually([&] { return renderer.NumCompletedFrames() == 3; }));  // 3 to 5
    EXPECT_EQ(held(), 3u);

    // Frame 3 came too late: it goes, 4 and 5 stay, 6 (not dispatched yet) is shed, 7 and 8 refill.
    ASSERT_EQ(renderer.DropLateFrame(3), 0u);
    for (unsigned f : {3u, 6u}) EXPECT_EQ(renderer.GetImageSetAsync(f, &set, 1), 35u) << f;
    for (unsigned f : {4u, 5u, 7u, 8u}) {
        ASSERT_EQ(await(&renderer, f, &set, 1), 0u) << f;
        EXPECT_EQ(redOf(set), unsigned(f / 2 / 10.0 * 255)) << f;
        renderer.ReleaseImages(&set);
    }
    ASSERT_TRUE(eventually([&] { return renderer.NumCompletedFrames() == 3; }));  // 9 to 11
    EXPECT_EQ(held(), 3u);
    ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    EXPECT_EQ(renderer.DropLateFrame(9), 19u) << "not started";
}

namespace {

std::unique_ptr<QBMediaPlayerPlayListRenderInfoVisual> infoWithImage(unsigned frame,
                                                                     const QBMediaPlayerCrossPlatformGUID& guid,
                                                                     double scale)
{
    auto info = std::make_unique<QBMediaPlayerPlayListRenderInfoVisual>();
    info->SetPlayListFrameIndex(frame);
    auto* node = new QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor();
    node->leftEyeImageGUID = guid;
    node->scaleX = node->scaleY = scale;
    QBMediaPlayerPlayListRenderInfoVisualNode* n = node;
    EXPECT_EQ(info->PushBackRenderInfoVisualNode(&n, true), 0u);
    return info;
}

}  // namespace

TEST(AsyncRenderList, AGUIDSharedByTwoFramesStaysWithTheFirst)
{
    QBMediaPlayerDispatcherAsyncRenderList list;
    const QBMediaPlayerCrossPlatformGUID still;  // one still picture shown in frames 4 and 5
    auto a = infoWithImage(4, still, 0.5), b = infoWithImage(5, still, 2.0);
    QBMediaPlayerPlayListRenderInfoVisual* pa = a.release();
    QBMediaPlayerPlayListRenderInfoVisual* pb = b.release();
    ASSERT_EQ(list.SetRenderInfoVisual(4, &pa), 0u);
    ASSERT_EQ(list.SetRenderInfoVisual(5, &pb), 0u);
    EXPECT_EQ(pa, nullptr);
    QBMediaPlayerPlayListRenderInfoVisual* again = new QBMediaPlayerPlayListRenderInfoVisual();
    EXPECT_EQ(list.SetRenderInfoVisual(4, &again), 5u);
    delete again;

    // Pulling (or cancelling) frame 5 must not take frame 4's key with it.
    QBMediaPlayerPlayListRenderInfoVisual* pulled = nullptr;
    ASSERT_EQ(list.PullRenderInfoVisual(5, &pulled), 0u);
    delete pulled;
    unsigned frame = 0;
    std::vector<QBMediaPlayerPlayListEntryEffect*> effects;
    double sx = 0, sy = 0;
    ASSERT_EQ(list.GetRenderInfoVisualNodeImageInfo(still.Get(), &frame, &effects, &sx, &sy), 0u);
    EXPECT_EQ(frame, 4u);
    EXPECT_EQ(sx, 0.5);
    EXPECT_EQ(list.PullRenderInfoVisual(5, &pulled), 5u);
    ASSERT_EQ(list.RemoveRenderInfoVisual(4), 0u);
    EXPECT_EQ(list.GetRenderInfoVisualNodeImageInfo(still.Get(), &frame, &effects, &sx, &sy), 2u);
    unsigned count = 9;
    list.Size(&count);
    EXPECT_EQ(count, 0u);
}

#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/media/QBMediaPlayerFileInfo.h"

#include <deque>
#include <set>

namespace {

// The import stage's stand-in on the asynchronous road: each pump "decodes" one request into
// a picture whose blue byte is the source frame index, on the pumping (dispatcher) thread. A
// holding importer never decodes, as a decoder that has not got there yet. Either counts the
// requests whose frame was cancelled.
class AsyncTestImporter : public QBMediaPlayerRendererVisualImporter {
public:
    AsyncTestImporter(Renderer* renderer, unsigned w, unsigned h, bool holding = false)
        : renderer_(renderer), w_(w), h_(h), holding_(holding)
    {
    }
    unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync*) override { return 0; }
    unsigned QueueImportRequests(const std::vector<ImportRequest>& requests) override
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (const auto& r : requests) {
            queue_.push_back(r);
            requested_.insert(r.leftEyeImageGUID.Get());
        }
        return 0;
    }
    unsigned Pump(unsigned n) override
    {
        for (unsigned i = 0; i < n && !holding_; ++i) {
            ImportRequest r;
            {
                std::lock_guard<std::mutex> g(mutex_);
                if (queue_.empty()) return 0;
                r = queue_.front();
                queue_.pop_front();
            }
            deliver(r.leftEyeImageGUID, unsigned(r.sourceFrameIndex));
            if (r.stereo) deliver(r.rightEyeImageGUID, unsigned(r.sourceFrameIndex));
        }
        return 0;
    }
    unsigned Cancel(const std::set<std::string>& guids) override
    {
        std::lock_guard<std::mutex> g(mutex_);
        std::erase_if(queue_, [&](const ImportRequest& r) { return guids.count(r.leftEyeImageGUID.Get()) > 0; });
        for (const auto& guid : guids)
            if (requested_.count(guid)) cancelled_.insert(guid);
        return 0;
    }
    // Waits (seconds at most) until the frames of `n` requests were cancelled.
    bool AwaitCancelled(std::size_t n)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            {
                std::lock_guard<std::mutex> g(mutex_);
                if (cancelled_.size() >= n) return true;
            }
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    void deliver(const QBMediaPlayerCrossPlatformGUID& guid, unsigned sourceFrame)
    {
        QBMediaPlayerImage* image = nullptr;
        if (renderer_->AcquireAvailableImage(&image)) return;
        image->SetGUID(guid);
        image->Alloc(w_, h_, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1);
        image->FillWithNormalizedRGB(0, 0, sourceFrame / 255.0, 1);
        if (renderer_->QueueImageOnRenderPipelineImageOriginator(image) == 0)
            renderer_->PumpRenderPipelineImageOriginator(1);
        else
            renderer_->ReleaseImage(image);
    }
    Renderer* renderer_;
    unsigned w_, h_;
    bool holding_;
    std::mutex mutex_;
    std::deque<ImportRequest> queue_;
    std::set<std::string> requested_, cancelled_;
};

std::unique_ptr<Standard> videoPlaylist(unsigned w, unsigned h)
{
    std::unique_ptr<Standard> p(Standard::Create(w, h, 1, 25, 48000, 1.0));
    QBMediaPlayerFileInfoVideoEx info;
    info.numFrames = 20;
    info.rate = 1;
    info.scale = 25;
    info.width = w;
    info.height = h;
    info.codecFourCC = 0x51424844;
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo("/clip.mov", info, true, nullptr));
    EXPECT_NE(video, nullptr);
    if (video) EXPECT_EQ(p->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);
    return p;
}

}  // namespace

TEST_F(AsyncTest, DecodedVideoFromTheImporterArrivesInOrder)
{
    auto playlist = videoPlaylist(64, 36);
    Renderer renderer(Renderer::RenderQualityBilinear);
    AsyncTestImporter importer(&renderer, 32, 18);
    ASSERT_EQ(renderer.SetImporter(&importer), 0u);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(renderer.SetAsyncFailureCancelThreshold(1000000), 0u);
    ASSERT_EQ(renderer.StartUpAsync(2, 4, 0), 0u);
    EXPECT_EQ(renderer.SetImporter(nullptr), 18u);
    QBMediaPlayerImageSet set;
    for (unsigned f = 2; f < 10; ++f) {
        ASSERT_EQ(await(&renderer, f, &set, 0), 0u) << f;
        QBMediaPlayerImage* main = nullptr;
        set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &main);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(pixelsOf(main)[0], f) << "the source frame of playlist frame " << f;
        renderer.ReleaseImages(&set);
    }
    ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST_F(AsyncTest, AFrameWhoseSetCannotBePreparedIsCancelledNotHeld)
{
    // 6 x 6 at eighth size leaves no pixels for the frame's background set (a video-only
    // frame has no solid node), while the importer still delivers a picture.
    auto playlist = videoPlaylist(6, 6);
    Renderer renderer(Renderer::RenderQualityBilinear);
    AsyncTestImporter importer(&renderer, 4, 4);
    ASSERT_EQ(renderer.SetImporter(&importer), 0u);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionEighth), 0u);
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 0), 0u);
    // The start dispatches three frames; each is cancelled.
    ASSERT_TRUE(importer.AwaitCancelled(3));
    EXPECT_EQ(renderer.NumFramesInFlight(), 0u);
    EXPECT_EQ(renderer.NumCompletedFrames(), 0u);
    ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST_F(AsyncTest, AFrameWhoseSolidColourCannotBeMadeIsCancelledNotHeld)
{
    // 6 x 6 at eighth resolution has no pixels, so every solid request fails (12 x 12 would
    // still have one). The video under the solid never arrives: only that failure can end the
    // frames.
    auto playlist = videoPlaylist(6, 6);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
        QBMediaPlayerPlayListEntryVisualSolidColor::Create(1, 0, 0, 1, 10, 1, 25));
    ASSERT_EQ(playlist->SetPlayListEntryVisual(s.get(), 1, 0, true, nullptr), 0u);
    Renderer renderer(Renderer::RenderQualityBilinear);
    AsyncTestImporter importer(&renderer, 4, 4, true);
    ASSERT_EQ(renderer.SetImporter(&importer), 0u);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionEighth), 0u);
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 0), 0u);
    // Each of the three frames dispatched is cancelled rather than left waiting for its solid.
    ASSERT_TRUE(importer.AwaitCancelled(3));
    EXPECT_EQ(renderer.NumFramesInFlight(), 0u);
    EXPECT_EQ(renderer.NumCompletedFrames(), 0u);
    QBMediaPlayerImageSet set;
    EXPECT_EQ(renderer.GetImageSetAsync(0, &set, 1), 16u);
    EXPECT_TRUE(set.Empty());
    ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"

TEST_F(AsyncTest, TitlesAreDrawnOnTheAsynchronousRoad)
{
    std::unique_ptr<Standard> p(Standard::Create(320, 180, 1, 25, 48000, 1.0));
    const QBMediaPlayerStringAttribute style("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 32);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> t(QBMediaPlayerPlayListEntryVisualTitle::Create("Title", &style));
    ASSERT_EQ(p->SetPlayListEntryVisual(t.get(), 0, 0, true, nullptr), 0u);
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(p.get()), 0u);
    ASSERT_EQ(renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionFull), 0u);
    ASSERT_EQ(renderer.SetAsyncFailureCancelThreshold(1000000), 0u);
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 0), 0u);
    QBMediaPlayerImageSet set;
    for (unsigned f = 0; f < 3; ++f) {
        ASSERT_EQ(await(&renderer, f, &set, 0), 0u) << f;
        QBMediaPlayerImage* main = nullptr;
        set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &main);
        ASSERT_NE(main, nullptr);
        const Bytes pixels = pixelsOf(main);
        unsigned white = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) white += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200;
        EXPECT_GT(white, 20u) << "white text over the background on frame " << f;
        renderer.ReleaseImages(&set);
    }
    ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST_F(AsyncTest, WhileTheRoadRunsThePoolKeepsTheImagesOfEveryFrameAhead)
{
    auto playlist = colourSteps();
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionFull), 0u);
    QBMediaPlayerImageManager* pool = renderer.ImagePool();
    // Stands for the images a road five frames deep cycles through: each clip's decode, the
    // layers, the composite. Released while the road runs, they stay for the next frames.
    auto cycle = [&](unsigned count) {
        std::vector<QBMediaPlayerImage*> lent(count, nullptr);
        for (auto*& image : lent) {
            ASSERT_EQ(pool->AcquireAvailableImage(&image), 0u);
            ASSERT_EQ(image->Alloc(64, 36, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1), 0u);
        }
        for (auto* image : lent) pool->ReleaseImage(image);
    };
    unsigned target = 0;
    for (unsigned own : {10u, 50u}) {
        ASSERT_EQ(pool->SetTargetImageQuantity(own), 0u);
        ASSERT_EQ(renderer.StartUpAsync(0, 5, 0), 0u);
        pool->GetTargetImageQuantity(&target);
        EXPECT_EQ(target, std::max(own, 28u)) << "raised, never lowered";
        // Once the road holds its five frames it takes no more images: what it holds is known,
        // and the rest of the raised target is there for the frames it cycles through.
        ASSERT_TRUE(eventually([&] { return renderer.NumCompletedFrames() == 5 && renderer.NumFramesInFlight() == 0; }));
        const unsigned room = 28 - renderer.NumAcquiredImages();
        ASSERT_GT(room, 12u) << "more than the pool's own target of 10 could keep";
        cycle(room - 1);
        EXPECT_GE(pool->NumAvailableImages(), room - 1) << own;
        ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
        pool->GetTargetImageQuantity(&target);
        EXPECT_EQ(target, own) << "the pool's own target is back";
        EXPECT_LE(pool->NumTrackedImages(), own) << "what the road kept beyond it is given back";
        EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    }
}

TEST_F(AsyncTest, FramesLateBehindOneAlreadyCountedDoNotMakeTheRoadCountSlowerAgain)
{
    // Forty frames of one colour at 25 fps; the road paces itself to the play rate as in playback.
    std::unique_ptr<Standard> playlist(Standard::Create(64, 36, 1, 25, 48000, 1.0));
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> solid(
        QBMediaPlayerPlayListEntryVisualSolidColor::Create(0.5, 0, 1, 1, 40, 1, 25));
    ASSERT_EQ(playlist->SetPlayListEntryVisual(solid.get(), 0, 0, true, nullptr), 0u);
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(renderer.SetRealTimePace(true), 0u);
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 20000), 0u);
    // A stall made the three frames in flight late together: one slow-down (40 ms a frame taken
    // as 50), not three (78).
    for (unsigned f : {0u, 1u, 2u}) ASSERT_EQ(renderer.DropLateFrame(f), 0u);
    EXPECT_DOUBLE_EQ(renderer.RoadPaceMeanIntervalMs(), 50.0);
    // A frame dispatched after that slow-down was counted, late too, says the road is slower still.
    QBMediaPlayerImageSet set;
    unsigned next = 3;
    // Asked as a look-ahead (not at its slot), so that a frame the loaded machine happened to
    // finish already counts as no frame on time.
    while (next < 40 && renderer.GetImageSetAsync(next, &set, 0) == 35) ++next;
    ASSERT_LT(next, 40u);
    renderer.ReleaseImages(&set);
    ASSERT_EQ(renderer.DropLateFrame(next), 0u);
    EXPECT_DOUBLE_EQ(renderer.RoadPaceMeanIntervalMs(), 62.5);
    ASSERT_EQ(renderer.ShutDownAsync(true), 0u);
}
