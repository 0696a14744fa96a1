/*
 * Drives the visual renderer from end to end: a playlist or a hand-built frame record goes in, a
 * set of finished images comes out, and pixels, sizes and status codes are compared. The images
 * are lent by the renderer, so a set has to go back through ReleaseImages, and several tests end
 * by checking that none is still acquired. Rendering by frame number needs a playlist with a frame
 * rate first; resolution, importer and the queue of measured render times then shape the result.
 * The fixture keeps the user's settings out, and two fakes play the importer and the renderer's
 * owner.
 */
#include "engine/render/testing/PipelineTestSupport.h"

#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace pipelinetest;
using Renderer = QBMediaPlayerRendererVisual;
using Standard = QBMediaPlayerPlayListStandard;

namespace {

// Keeps the codec's display override out of the user's folders: no override file means mono.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each old value is saved before it is overwritten, with nullopt for a variable that was
        // not set. TearDown needs that difference: an unset variable must be removed again, since
        // an empty string would be a different state for whoever reads it next.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(v, dir_.path().c_str(), 1);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

    // A 64 x 36 playlist at 25 frames a second with one solid colour of 10 frames.
    std::unique_ptr<Standard> solidPlaylist(double r, double g, double b)
    {
        std::unique_ptr<Standard> p(Standard::Create(64, 36, 1, 25, 48000, 1.0));
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(r, g, b, 1, 10, 1, 25));
        // The entry is destroyed when this function returns while the playlist lives on, so the
        // tests rely on the playlist not needing the caller's object after this call.
        EXPECT_EQ(p->SetPlayListEntryVisual(s.get(), 0, 0, true, nullptr), 0u);
        return p;
    }

    ScratchDir dir_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Returns the top left pixel as four bytes in the order blue, green, red, alpha. The image must
// hold at least one pixel, because the range is cut without looking at the size.
Bytes firstPixel(QBMediaPlayerImage* image)
{
    const Bytes p = pixelsOf(image);
    return Bytes(p.begin(), p.begin() + 4);
}

// Fills video nodes with a grey picture of the frame's size at its resolution.
class GreyImporter : public QBMediaPlayerRendererVisualImporter {
public:
    explicit GreyImporter(Renderer* renderer) : renderer_(renderer) {}
    unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info) override
    {
        // The size comes from the record at its own resolution, so the picture already fits the
        // frame and needs no scaling: 16 x 8 at full resolution gives 16 x 8.
        unsigned w = 0, h = 0;
        info->GetFrameDimensionsAtResolution(&w, &h);
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNode*> nodes;
        {
            // The pool's lock comes before the record's: the record's is not held meanwhile.
            std::lock_guard<std::mutex> g(info->Lock());
            // Only the pointers are copied, so the loop can run after the guard is gone while
            // still writing to the record's own nodes.
            nodes = info->NodesUnsynced();
        }
        for (auto* node : nodes) {
            // The list mixes node kinds. Solid colours and titles fail the cast and are left alone
            // for their own generators.
            auto* video = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync*>(node);
            if (!video) continue;
            // The image is put straight into the node, so it belongs to the record's images from
            // here on. When the pool fails, its status is passed on at once and nodes filled
            // earlier keep their images.
            if (unsigned s = renderer_->AcquireAvailableImage(&video->leftEyeImage)) return s;
            makeBGRA(video->leftEyeImage, w, h, Bytes(std::size_t(w) * h * 4, 128));
            ++calls;
        }
        return 0;
    }
    // Counts filled video nodes, not calls of GetImagesSync: a record with two video nodes adds 2
    // in one call.
    std::atomic<int> calls{0};

private:
    Renderer* renderer_;
};

// Reports a visualizer size that a test may change at any time, and ignores the two flags. The
// renderer gets a plain pointer to it, so the owner has to be declared before the renderers that
// use it in order to outlive them.
class FakeOwner : public QBMediaPlayerRendererVisualOwner {
public:
    unsigned GetLargestVisualizerRenderedImageDimensions(unsigned* w, unsigned* h, bool, bool) override
    {
        *w = width;
        *h = height;
        return 0;
    }
    unsigned width = 700, height = 400;
};

}  // namespace

TEST_F(RendererTest, RendersAPlaylistFrameOnTheCallingThread)
{
    auto playlist = solidPlaylist(1, 0, 0);
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    QBMediaPlayerImageSet set;
    ASSERT_EQ(renderer.GetImageSetSync(3, &set), 0u);
    QBMediaPlayerImage* main = nullptr;
    ASSERT_EQ(set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &main), 0u);
    unsigned w = 0, h = 0;
    main->GetDimensions(&w, &h);
    // The playlist's 64 x 36 is halved on both sides, since no resolution was set on this
    // renderer.
    EXPECT_EQ(w, 32u) << "half resolution by default";
    EXPECT_EQ(h, 18u);
    EXPECT_EQ(firstPixel(main), (Bytes{0, 0, 255, 255}));
    // This empties the set as well as returning its images, which is why the same set can be
    // filled again further down. Without the release in between, the next request is refused with
    // 2.
    renderer.ReleaseImages(&set);
    unsigned count = 0, window = 0;
    // Null is accepted for a figure the caller does not want, here the total. The one render above
    // left one measurement, and 2 seconds x 25 frames make the window of 50.
    renderer.GetRenderSpeedQueue(nullptr, &count, &window);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(window, 50u) << "two seconds of frames";

    EXPECT_EQ(renderer.GetImageSetSync(3, &set), 0u);
    EXPECT_EQ(renderer.GetImageSetSync(3, &set), 2u) << "the set must be empty";
    renderer.ReleaseImages(&set);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST_F(RendererTest, RefusesAPlaylistWithoutAFrameRate)
{
    Renderer renderer(Renderer::RenderQualityBilinear);
    Standard empty;  // no grid yet: rate and scale 0
    EXPECT_EQ(renderer.SetPlayList(&empty), 5u);
    QBMediaPlayerImageSet set;
    // The u suffix matters: GetImageSetSync also takes a record pointer, and a plain 0 would
    // convert equally well to a frame number and to a null pointer, so the call would not compile.
    EXPECT_EQ(renderer.GetImageSetSync(0u, &set), 5u) << "no playlist was taken";
}

TEST_F(RendererTest, TheImporterFillsVideoNodesBelowTheOtherLayers)
{
    Renderer renderer(Renderer::RenderQualityBilinear);
    GreyImporter importer(&renderer);
    ASSERT_EQ(renderer.SetImporter(&importer), 0u);
    // The default is half resolution, so full size has to be asked for if the frame is to keep the
    // record's 16 x 8.
    ASSERT_EQ(renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionFull), 0u);
    QBMediaPlayerPlayListRenderInfoVisualSync info;
    info.SetFrameDimensions(16, 8);
    // Declared as the base type because the push takes the address of a base pointer. The video
    // goes in first and is therefore the lowest layer.
    QBMediaPlayerPlayListRenderInfoVisualNode* video = new QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync();
    ASSERT_EQ(info.PushBackRenderInfoVisualNode(&video), 0u);
    auto* white = new QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync();
    white->red = white->green = white->blue = white->alpha = 1.0;
    // Half opacity turns into a weight of 127 in 256 for the white layer, and the grey below gets
    // 127 as well. Each product is cut to a whole number before the sum, so 126.5 and 63.5 give
    // 126 + 63 = 189, not 190.
    white->opacity = 0.5;
    QBMediaPlayerPlayListRenderInfoVisualNode* top = white;
    ASSERT_EQ(info.PushBackRenderInfoVisualNode(&top), 0u);
    QBMediaPlayerImageSet set;
    ASSERT_EQ(renderer.GetImageSetSync(&info, &set), 0u);
    EXPECT_EQ(importer.calls, 1);
    QBMediaPlayerImage* main = nullptr;
    set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &main);
    // 255 x 127 / 256 + 128 x 127 / 256 = 126 + 63.
    EXPECT_EQ(firstPixel(main), (Bytes{189, 189, 189, 189}));
    renderer.ReleaseImages(&set);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST_F(RendererTest, OneSynchronousRenderAtATime)
{
    auto playlist = solidPlaylist(0, 1, 0);
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    std::atomic<int> good{0};
    // Both threads run this on one renderer, each with a set of its own. The frame numbers stay
    // within 0 to 9, the length of the solid colour, so every one of them has the same green to
    // show.
    auto work = [&] {
        for (int i = 0; i < 15; ++i) {
            QBMediaPlayerImageSet set;
            // A refused render is skipped and not counted, so it lowers the total. Reaching 2 x 15
            // = 30 therefore means that a thread meeting a busy renderer waits its turn and does
            // not get an error.
            if (renderer.GetImageSetSync(unsigned(i % 10), &set) != 0) continue;
            QBMediaPlayerImage* main = nullptr;
            set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &main);
            if (main && firstPixel(main) == Bytes{0, 255, 0, 255}) ++good;
            renderer.ReleaseImages(&set);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(good, 30);
}

TEST_F(RendererTest, SingleFramesCopyTheRequestedImage)
{
    auto playlist = solidPlaylist(0, 0, 1);
    // An ordinary object of the test, not one lent by a pool: GetFrame copies its result into it,
    // so there is nothing to release afterwards.
    QBMediaPlayerImage image;
    // A plain frame is the main image.
    ASSERT_EQ(Renderer::GetFrame(playlist.get(), 2, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8,
                                 1, &image),
              0u);
    unsigned w = 0, h = 0;
    image.GetDimensions(&w, &h);
    EXPECT_EQ(w, 64u) << "full resolution";
    EXPECT_EQ(firstPixel(&image), (Bytes{255, 0, 0, 255}));
    // The eye-swap bit asks for the same type with the eyes exchanged.
    QBMediaPlayerImage anaglyph;
    EXPECT_EQ(Renderer::GetFrame(playlist.get(), 2, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8,
                                 32 | Renderer::kEyeSwapBit, &anaglyph),
              0u);
    EXPECT_TRUE(anaglyph.IsAllocated());

    struct Refused {
        unsigned frame;
        QBMediaPlayerEnums::ColorSpace cs;
        std::uint32_t requirements;
    };
    // One wrong argument a row: frame 10 is the first one past an entry covering 0 to 9, RGBA is
    // not an order the call delivers, 3 sets two bits where a single image is wanted, and 0x40000
    // is not a type it accepts. All four give 2.
    for (const Refused& r : {Refused{10, QBMediaPlayerEnums::ColorSpaceBGRA, 1},
                             Refused{0, QBMediaPlayerEnums::ColorSpaceRGBA, 1},
                             Refused{0, QBMediaPlayerEnums::ColorSpaceBGRA, 3},
                             Refused{0, QBMediaPlayerEnums::ColorSpaceBGRA, 0x40000}})
        EXPECT_EQ(Renderer::GetFrame(playlist.get(), r.frame, r.cs, QBMediaPlayerEnums::BitDepth8, r.requirements,
                                     &image),
                  2u);
    QBMediaPlayerImage untouched;
    // A position between two frames succeeds here without producing a picture, so a caller has to
    // look at IsAllocated and not only at the status.
    EXPECT_EQ(Renderer::GetSubframe(playlist.get(), 1.5, QBMediaPlayerEnums::ColorSpaceBGRA,
                                    QBMediaPlayerEnums::BitDepth8, 1, &untouched),
              0u);
    EXPECT_FALSE(untouched.IsAllocated());
}

TEST_F(RendererTest, RenderSpeedQueueDropsOutliersAndKeepsItsWindow)
{
    // The frame duration is 1001/30000 of a second, so two seconds hold 59.94 frames and the
    // window below comes out as 60.
    std::unique_ptr<Standard> p(Standard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(p.get()), 0u);
    for (int i = 0; i < 3; ++i) renderer.AddRenderSpeedToRenderSpeedQueue(30);
    renderer.AddRenderSpeedToRenderSpeedQueue(100);  // above 3 x 30
    // The limit itself still passes: 90 is not above 3 x 30, while 100 is dropped. That leaves
    // four values with a total of 30 + 30 + 30 + 90 = 180.
    renderer.AddRenderSpeedToRenderSpeedQueue(90);
    std::uint64_t total = 0;
    unsigned count = 0, window = 0;
    renderer.GetRenderSpeedQueue(&total, &count, &window);
    EXPECT_EQ(window, 60u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(total, 180u);
    // More values than the window holds, so the oldest leave, the 90 among them, and the total
    // falls with them: 60 x 30 = 1800.
    for (int i = 0; i < 100; ++i) renderer.AddRenderSpeedToRenderSpeedQueue(30);
    renderer.GetRenderSpeedQueue(&total, &count, nullptr);
    EXPECT_EQ(count, 60u);
    EXPECT_EQ(total, 1800u);
}

TEST_F(RendererTest, AutomaticResolutionFitsTheVisualizerAndFollowsRenderSpeed)
{
    std::unique_ptr<Standard> p(Standard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
    FakeOwner owner;
    Renderer renderer(&owner, Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(p.get()), 0u);
    QBMediaPlayerEnums::Resolution r{};
    EXPECT_EQ(renderer.GetAutodeterminedResolution(&r, true), 4u) << "not in automatic mode";
    ASSERT_EQ(renderer.SetRenderResolution(Renderer::kResolutionAutomatic), 0u);
    // No measurements yet: the fit alone decides, with no division by an empty queue.
    ASSERT_EQ(renderer.GetAutodeterminedResolution(&r, true), 0u);
    // Half of 1920 x 1080 is 960 x 540 and covers the visualizer's 700 x 400. A quarter, 480 x
    // 270, would be too small on both sides.
    EXPECT_EQ(r, QBMediaPlayerEnums::ResolutionHalf);
    struct Fit {
        unsigned w, h;
        QBMediaPlayerEnums::Resolution r;
    };
    // The quarter size of 480 x 270 covers 400 x 250, but not 400 x 300, where 270 rows are too
    // few. One side falling short is enough to move up to half.
    for (const Fit& f : {Fit{400, 250, QBMediaPlayerEnums::ResolutionQuarter},
                         Fit{400, 300, QBMediaPlayerEnums::ResolutionHalf}}) {
        // A new renderer for each row starts without measurements or an earlier choice, so only
        // the fit decides. The owner's size changes after the mode is set, which means it must be
        // read when the resolution is asked for.
        Renderer fresh(&owner, Renderer::RenderQualityBilinear);
        fresh.SetPlayList(p.get());
        fresh.SetRenderResolution(Renderer::kResolutionAutomatic);
        owner.width = f.w;
        owner.height = f.h;
        ASSERT_EQ(fresh.GetAutodeterminedResolution(&r, true), 0u);
        EXPECT_EQ(r, f.r) << f.w << "x" << f.h;
    }
    // At the fit (half) with a full window of slow frames (50 ms > 1.25 x 33 ms): one step down.
    owner.width = 700;
    owner.height = 400;
    for (int i = 0; i < 59; ++i) renderer.AddRenderSpeedToRenderSpeedQueue(50);
    ASSERT_EQ(renderer.GetAutodeterminedResolution(&r, true), 0u);
    EXPECT_EQ(r, QBMediaPlayerEnums::ResolutionHalf) << "59 measurements: the speed rules wait";
    // The sixtieth value fills the window of 60, and only then does the speed count: the average
    // of 50 ms lies above 1.25 x 33 = about 41 ms.
    renderer.AddRenderSpeedToRenderSpeedQueue(50);
    ASSERT_EQ(renderer.GetAutodeterminedResolution(&r, true), 0u);
    EXPECT_EQ(r, QBMediaPlayerEnums::ResolutionQuarter);
    // Away from the fit, frames far faster than the frame duration go back to full.
    renderer.ClearRenderSpeedQueue();
    // The renderer now stands at quarter while the fit is still half. A full window of 2 ms
    // against a frame of about 33 ms takes it straight to full, past the half in between.
    for (int i = 0; i < 60; ++i) renderer.AddRenderSpeedToRenderSpeedQueue(2);
    ASSERT_EQ(renderer.GetAutodeterminedResolution(&r, true), 0u);
    EXPECT_EQ(r, QBMediaPlayerEnums::ResolutionFull);
    Renderer ownerless(Renderer::RenderQualityBilinear);
    // Without an owner there is no visualizer size to ask for, so the automatic mode is refused
    // when it is set and not later when it is used.
    EXPECT_EQ(ownerless.SetRenderResolution(Renderer::kResolutionAutomatic), 4u);
}

TEST_F(RendererTest, StereoDisplaysAtEighthSizeOf1080Rows)
{
    // 1080 rows at eighth size are 135: an odd height for top-and-bottom and free view.
    std::unique_ptr<Standard> p(Standard::Create(1920, 1080, 1, 25, 48000, 1.0));
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
        QBMediaPlayerPlayListEntryVisualSolidColor::Create(0.5, 0.25, 1, 1, 10, 1, 25));
    ASSERT_EQ(p->SetPlayListEntryVisual(s.get(), 0, 0, true, nullptr), 0u);
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_EQ(renderer.SetPlayList(p.get()), 0u);
    ASSERT_EQ(renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionEighth), 0u);
    ASSERT_EQ(renderer.SetExplicitRenderRequirementsFlagField(32768 | 131072 | 65536), 0u);
    QBMediaPlayerImageSet set;
    ASSERT_EQ(renderer.GetImageSetSync(0u, &set), 0u);
    // Three displays were asked for and five images come out: the left and right eye that the
    // displays are built from are in the set too.
    EXPECT_EQ(set.NumImages(), 5u);
    for (unsigned type : {32768u, 131072u, 65536u}) {
        QBMediaPlayerImage* display = nullptr;
        ASSERT_EQ(set.GetImage(QBMediaPlayerEnums::ImageTypes(type), &display), 0u) << type;
        unsigned w = 0, h = 0;
        display->GetDimensions(&w, &h);
        // The displays keep the size of one eye, 1920 / 8 = 240 by 1080 / 8 = 135, so two views
        // have to share that area.
        EXPECT_EQ(w, 240u);
        EXPECT_EQ(h, 135u);
        // The colour 0.5, 0.25, 1 is stored as blue 255, green 63, red 127 and alpha 255.
        // Averaging halves each source before adding, so odd values lose one: 255 becomes 127 +
        // 127 = 254, 63 becomes 62 and 127 becomes 126.
        const Bytes pixels = pixelsOf(display);
        // The last row of top and bottom averages the right eye's last row with itself.
        if (type == 32768u)
            EXPECT_EQ(Bytes(pixels.end() - 4, pixels.end()), (Bytes{255 / 2 * 2, 63 / 2 * 2, 127 / 2 * 2, 254}));
    }
    renderer.ReleaseImages(&set);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}
