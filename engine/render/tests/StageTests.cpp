/*
 * Exercises the stages between a frame record and its finished images by calling them directly:
 * the solid colour and title generators, the scaler and the compositor. A record carries nodes in
 * layer order; a generator hangs an image on each node of its kind, the scaler can resize it, and
 * the compositor lays the nodes over one another, empties the record and fills an image set.
 * Generators therefore have to run before the compositor. The renderer serves mostly as the shared
 * image pool, and the count of acquired images shows whether a stage kept or lost one.
 */
#include "engine/render/testing/PipelineTestSupport.h"

#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerCompositorManager.h"
#include "engine/render/QBMediaPlayerImageScaler.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerSolidColorGeneratorManager.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/render/QBMediaPlayerTitleGeneratorManager.h"
#include "engine/media/QBMediaPlayerTextRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace pipelinetest;
using Renderer = QBMediaPlayerRendererVisual;
using SolidNode = QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync;
using TitleNode = QBMediaPlayerPlayListRenderInfoVisualNodeTitleSync;

namespace {

// A synchronous record of one frame in the pipeline's format.
std::unique_ptr<QBMediaPlayerPlayListRenderInfoVisualSync> record(unsigned w, unsigned h,
                                                                 QBMediaPlayerEnums::Resolution r, bool stereo = false)
{
    // The stages read size, format, resolution and number of eyes from the record and not from
    // arguments. Width and height are those of the full frame; the resolution divides them later,
    // so 1920 x 1080 at a quarter yields images of 480 x 270.
    auto info = std::make_unique<QBMediaPlayerPlayListRenderInfoVisualSync>();
    info->SetFrameDimensions(w, h);
    info->SetColorSpace(QBMediaPlayerEnums::ColorSpaceBGRA);
    info->SetBitDepth(QBMediaPlayerEnums::BitDepth8);
    info->SetResolution(r);
    info->SetStereo(stereo);
    return info;
}

// Adds a node on top of those already there and returns it with its own type, so a test can go on
// setting its fields. The push wants the address of a base pointer, hence the local copy. The
// record holds the node from here on, so the returned pointer is good only while the record still
// has it.
template <class N>
N* push(QBMediaPlayerPlayListRenderInfoVisualSync* info, N* node)
{
    QBMediaPlayerPlayListRenderInfoVisualNode* n = node;
    EXPECT_EQ(info->PushBackRenderInfoVisualNode(&n), 0u);
    return node;
}

// Makes a node that nobody owns yet, so the result should go straight to push. The parts run from
// 0 to 1 and alpha is kept apart from the colour.
SolidNode* solid(double r, double g, double b, double a)
{
    auto* n = new SolidNode();
    n->red = r;
    n->green = g;
    n->blue = b;
    n->alpha = a;
    return n;
}

// Not a readable file, so the name goes through fontconfig like a project's stored path.
QBMediaPlayerStringAttribute titleStyle()
{
    return QBMediaPlayerStringAttribute("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 24);
}

}  // namespace

TEST(SolidColors, FrameSizedImagesAtTheDecodeResolution)
{
    Renderer renderer(Renderer::RenderQualityBilinear);
    ASSERT_TRUE(renderer.IsValid());
    auto info = record(1920, 1080, QBMediaPlayerEnums::ResolutionQuarter, true);
    // Each part is multiplied by 255 and cut: 0.5 gives 127 and 0.25 gives 63. Red stays at 255
    // although alpha is low, so the colour is not multiplied by alpha at this stage.
    auto* node = push(info.get(), solid(1.0, 0.5, 0.0, 0.25));
    QBMediaPlayerSolidColorGeneratorManager solids(&renderer);
    ASSERT_EQ(solids.GetImagesSync(info.get()), 0u);
    ASSERT_NE(node->leftEyeImage, nullptr);
    ASSERT_NE(node->rightEyeImage, nullptr);
    unsigned w = 0, h = 0, ac = 0;
    node->leftEyeImage->GetDimensions(&w, &h);
    node->leftEyeImage->GetNumAC(&ac);
    EXPECT_EQ(w, 480u);
    EXPECT_EQ(h, 270u);
    EXPECT_EQ(ac, 1u);
    const Bytes left = pixelsOf(node->leftEyeImage);
    EXPECT_EQ(Bytes(left.begin(), left.begin() + 4), (Bytes{0, 127, 255, 63})) << "blue, green, red, alpha";
    EXPECT_EQ(pixelsOf(node->rightEyeImage), left);
    // The eyes show the same picture but are two separate images, so one can be changed or
    // released without touching the other.
    EXPECT_NE(node->leftEyeImage->GetGUID(), node->rightEyeImage->GetGUID());
    // Takes the images off the nodes of the record and returns them to the pool. Without this the
    // count at the end of the test would not be 0.
    renderer.ReleaseImages(info.get());

    // Resolutions outside 1 to 4 make no image; a frame too small for the resolution fails.
    for (auto r : {QBMediaPlayerEnums::ResolutionNotSet, QBMediaPlayerEnums::Resolution(5)}) {
        auto other = record(1920, 1080, r);
        auto* n = push(other.get(), solid(1, 1, 1, 1));
        EXPECT_EQ(solids.GetImagesSync(other.get()), 0u);
        EXPECT_EQ(n->leftEyeImage, nullptr);
    }
    // An eighth of 7 is 0 in whole numbers, so this frame would have no pixels. That is an error
    // with status 2, unlike the unknown resolutions above, which succeed without an image.
    auto tiny = record(7, 7, QBMediaPlayerEnums::ResolutionEighth);
    auto* n = push(tiny.get(), solid(1, 1, 1, 1));
    EXPECT_EQ(solids.GetImagesSync(tiny.get()), 2u);
    EXPECT_EQ(n->leftEyeImage, nullptr);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST(Scaler, ScalesKeepsIdentityAndRefusesUnusableSizes)
{
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerImageScaler scaler(&renderer, Renderer::RenderQualityBilinear);
    ASSERT_TRUE(scaler.IsValid());
    QBMediaPlayerImage* image = nullptr;
    ASSERT_EQ(renderer.AcquireAvailableImage(&image), 0u);
    makeBGRA(image, 1920, 1080);
    const auto guid = image->GetGUID();
    // The pointer's address is passed because the result may be another image of the pool. The
    // GUID has to go with the picture all the same, and the count stays at 1, so no second image
    // remains acquired.
    ASSERT_EQ(scaler.ScaleImage(&image, 0.5, 0.5), 0u);
    unsigned w = 0, h = 0;
    image->GetDimensions(&w, &h);
    EXPECT_EQ(w, 960u);
    EXPECT_EQ(h, 540u);
    EXPECT_EQ(image->GetGUID(), guid);
    EXPECT_EQ(renderer.NumAcquiredImages(), 1u);

    // A copy of the pointer, so that a replacement would show as a difference from the original.
    // The factor is 5e-10 away from 1, inside the tolerance of 1e-9.
    QBMediaPlayerImage* same = image;
    ASSERT_EQ(scaler.ScaleImage(&same, 1.0000000005, 1.0), 0u);
    EXPECT_EQ(same, image) << "factors within 1e-9 of 1 leave the image alone";

    // The image is 960 wide here. The factor 1e-9 would leave less than one pixel and 1e12 would
    // need more than a 32-bit width can hold. NaN is listed on its own account because it fails
    // every ordered comparison, so a plain test for too small or too large lets it through. A
    // refusal must leave the pointer as it was.
    for (double f : {0.0, -1.0, 1e-9, std::nan(""), double(INFINITY), 1e12}) {
        QBMediaPlayerImage* keep = image;
        EXPECT_EQ(scaler.ScaleImage(&keep, f, 1.0), 2u) << f;
        EXPECT_EQ(keep, image);
    }
    // Three bytes a pixel, another colour order or 16 bits: the four-byte scalers cannot read them.
    QBMediaPlayerImage* odd = nullptr;
    renderer.AcquireAvailableImage(&odd);
    // The last argument is the number of alpha channels; with 0 a pixel takes three bytes even in
    // the BGRA order. The same image is allocated anew for each of the three formats, so only one
    // has to be released.
    ASSERT_EQ(odd->Alloc(8, 8, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 0), 0u);
    EXPECT_EQ(scaler.ScaleImage(&odd, 0.5, 0.5), 2u);
    ASSERT_EQ(odd->Alloc(8, 8, QBMediaPlayerEnums::ColorSpaceBGR, QBMediaPlayerEnums::BitDepth8, 1), 0u);
    EXPECT_EQ(scaler.ScaleImage(&odd, 0.5, 0.5), 2u);
    ASSERT_EQ(odd->Alloc(8, 8, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth16, 1), 0u);
    EXPECT_EQ(scaler.ScaleImage(&odd, 0.5, 0.5), 2u);
    // An image without a description cannot be read at all.
    QBMediaPlayerImage* blank = nullptr;
    // Acquired but not given a size or format. The status is 5 here and 2 for a format the scaler
    // does not handle, so a caller can tell the two apart.
    renderer.AcquireAvailableImage(&blank);
    EXPECT_EQ(scaler.ScaleImage(&blank, 0.5, 0.5), 5u);
    // The three are image, odd and blank. A refused scaling that had already taken a target image
    // from the pool would make it four.
    EXPECT_EQ(renderer.NumAcquiredImages(), 3u) << "no scaled image left over";
    renderer.ReleaseImage(image);
    renderer.ReleaseImage(odd);
    renderer.ReleaseImage(blank);

    // The constructor cannot return a status, so a quality it does not know shows only in IsValid,
    // which has to be asked before the scaler is used.
    EXPECT_FALSE(QBMediaPlayerImageScaler(&renderer, 3).IsValid());
}

TEST(Scaler, TheSynchronousPassReportsUnreadableImages)
{
    Renderer renderer(Renderer::RenderQualityLanczos);
    QBMediaPlayerImageScaler scaler(&renderer, Renderer::RenderQualityLanczos);
    auto info = record(64, 36, QBMediaPlayerEnums::ResolutionFull);
    auto* node = push(info.get(), solid(0, 0, 0, 1));
    node->scaleX = node->scaleY = 0.5;
    // The node has an image object without any pixels, a state the pass must not mistake for a
    // node with nothing to scale.
    renderer.AcquireAvailableImage(&node->leftEyeImage);
    EXPECT_EQ(scaler.ScaleImagesSync(info.get()), 5u) << "a failure, not an empty success";
    // The failed pass left the image on its node, so it can be filled now and the same record run
    // again. The factor of 0.5 then makes 32 x 18 out of 64 x 36.
    makeBGRA(node->leftEyeImage, 64, 36);
    ASSERT_EQ(scaler.ScaleImagesSync(info.get()), 0u);
    unsigned w = 0, h = 0;
    node->leftEyeImage->GetDimensions(&w, &h);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 18u);
    renderer.ReleaseImages(info.get());
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST(Compositor, LayersNodesBottomUpAndReportsUnusableFrames)
{
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerCompositorManager compositor(&renderer, 4);
    QBMediaPlayerSolidColorGeneratorManager solids(&renderer);
    auto info = record(16, 8, QBMediaPlayerEnums::ResolutionFull);
    info->SetBackgroundColor(0, 0, 1, 1);
    // Pushed first and opaque over the whole frame, so the blue background must not show anywhere.
    push(info.get(), solid(1, 0, 0, 1));
    auto* top = push(info.get(), solid(0, 1, 0, 1));
    top->opacity = 0.5;
    // The frame is 16 wide, so green covers columns 8 to 15 and column 0 shows plain red. In the
    // overlap each layer weighs 127 in 256, and 255 x 127 / 256 is cut to 126; alpha gets that
    // from both layers, 126 + 126 = 252, and so stays below 255.
    top->originX = 8;
    // The colour images have to exist before the compositor runs, because a node without one fails
    // the frame, as the end of this test shows.
    ASSERT_EQ(solids.GetImagesSync(info.get()), 0u);
    QBMediaPlayerImageSet set;
    ASSERT_EQ(compositor.GetImageSetSync(info.get(), &set), 0u);
    QBMediaPlayerImage* main = nullptr;
    ASSERT_EQ(set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &main), 0u);
    const Bytes out = pixelsOf(main);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0, 0, 255, 255})) << "red adopted over the blue background";
    // Green at half opacity over red from column 8 on: 8.8 weights of 127.
    EXPECT_EQ(Bytes(out.begin() + 8 * 4, out.begin() + 9 * 4), (Bytes{0, 126, 126, 252}));
    // The compositor takes the nodes out of the record, so a record serves for one frame only and
    // the pointer to the top node is not to be used after the call.
    EXPECT_EQ(info->NodesUnsynced().size(), 0u);
    renderer.ReleaseImages(&set);
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);

    // A record without a resolution has no frame size: a failure and an empty set.
    auto unusable = record(16, 8, QBMediaPlayerEnums::ResolutionNotSet);
    EXPECT_EQ(compositor.GetImageSetSync(unusable.get(), &set), 5u);
    EXPECT_TRUE(set.Empty());
    // A node without its image fails the frame; every image goes back.
    auto missing = record(16, 8, QBMediaPlayerEnums::ResolutionFull);
    // The solid colour generator is left out on purpose here, so the node's left image is still
    // null when the compositor reaches it.
    push(missing.get(), solid(1, 1, 1, 1));
    EXPECT_EQ(compositor.GetImageSetSync(missing.get(), &set), 5u);
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST(Compositor, ImagesStillQueuedWhenItStopsGoBackToThePool)
{
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerCompositorManager compositor(&renderer, 4);
    // The compositor has to be started before it can be given images to queue.
    ASSERT_EQ(compositor.StartUpAsync(), 0u);
    QBMediaPlayerImage* image = nullptr;
    ASSERT_EQ(renderer.AcquireAvailableImage(&image), 0u);
    ASSERT_EQ(compositor.QueueImage(image), 0u);  // never pumped, so it is still queued at the stop
    ASSERT_EQ(compositor.ShutDownAsync(true), 0u);
    // The test does not release the image itself: queueing handed it over, so the compositor is
    // the one that must return it when it stops.
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST(Titles, FractionalPositionsDrawLikeTheirTruncation)
{
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerTitleGeneratorManager titles(&renderer);
    // Draws one title and returns the pixels of both eyes as copies, because the images go back to
    // the pool before the caller compares them. An eye without an image comes back as an empty
    // vector, so callers check for that before they compare two results.
    auto draw = [&](double x, double y, QBMediaPlayerEnums::Resolution r, bool stereo, double e = 0) {
        auto info = record(320, 180, r, stereo);
        auto* node = push(info.get(), new TitleNode());
        node->titleText = "Title";
        node->stringAttribute = titleStyle();
        node->originX = x;
        node->originY = y;
        node->parallax = e;
        EXPECT_EQ(titles.GetImagesSync(info.get()), 0u) << x << "," << y;
        std::pair<Bytes, Bytes> out;
        if (node->leftEyeImage) out.first = pixelsOf(node->leftEyeImage);
        if (node->rightEyeImage) out.second = pixelsOf(node->rightEyeImage);
        renderer.ReleaseImages(info.get());
        return out;
    };
    const auto whole = draw(40, 30, QBMediaPlayerEnums::ResolutionFull, false);
    ASSERT_FALSE(whole.first.empty());
    EXPECT_NE(whole.first, Bytes(whole.first.size(), 0)) << "text was drawn";
    // 40.6 and 30.25 are cut to 40 and 30, the position of the drawing above. Rounding would put x
    // at 41 and shift the text by a pixel.
    const auto fractional = draw(40.6, 30.25, QBMediaPlayerEnums::ResolutionFull, false);
    EXPECT_EQ(fractional.first, whole.first);

    // Stereo without an eye offset: the second image equals the first.
    const auto pair = draw(40.5, 30, QBMediaPlayerEnums::ResolutionHalf, true);
    ASSERT_FALSE(pair.second.empty());
    EXPECT_EQ(pair.first, pair.second);
    EXPECT_EQ(pair.first.size(), std::size_t(160) * 90 * 4);
    // With an offset the eyes differ.
    const auto offset = draw(40, 30, QBMediaPlayerEnums::ResolutionFull, true, 4.5);
    EXPECT_NE(offset.first, offset.second);
    // The generator took this image for the drawing at half resolution and still holds it, since
    // it lives until the end of the test. The title images themselves have gone back.
    EXPECT_EQ(renderer.NumAcquiredImages(), 1u) << "only the scratch image for lower resolutions";
}

TEST(Titles, EachStyleDrawsAsOnAFreshGeneratorWhateverWasDrawnBefore)
{
    // The generator keeps the last title's font open: a style that changes must not draw with
    // the one before it.
    Renderer renderer(Renderer::RenderQualityBilinear);
    // The generator is a parameter so that the same drawing can be made on a new one and on one
    // that has already drawn other styles. Text and position stay fixed, which leaves the style as
    // the only difference.
    auto draw = [&](QBMediaPlayerTitleGeneratorManager& titles, const QBMediaPlayerStringAttribute& style) {
        auto info = record(320, 180, QBMediaPlayerEnums::ResolutionFull);
        auto* node = push(info.get(), new TitleNode());
        node->titleText = "Title";
        node->stringAttribute = style;
        node->originX = 40;
        node->originY = 30;
        EXPECT_EQ(titles.GetImagesSync(info.get()), 0u);
        Bytes out = node->leftEyeImage ? pixelsOf(node->leftEyeImage) : Bytes();
        renderer.ReleaseImages(info.get());
        return out;
    };
    // The later styles differ from the first in one respect each: size, colour, typeface and
    // outline. If the generator missed one of these when deciding whether its open font still
    // fits, that style would come out like its predecessor.
    const QBMediaPlayerStringAttribute styles[] = {
        titleStyle(),
        QBMediaPlayerStringAttribute("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 40),
        QBMediaPlayerStringAttribute("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 0, 0, 1), 24),
        QBMediaPlayerStringAttribute("DejaVuSerif.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 24),
        QBMediaPlayerStringAttribute("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 24,
                                     QBMediaPlayerStringColor(0, 0, 1, 1), 3),
    };
    std::vector<Bytes> fresh;
    for (const auto& style : styles) {
        // A new generator for each style has no earlier font to reuse, which makes its pixels the
        // reference for the shared generator below.
        QBMediaPlayerTitleGeneratorManager titles(&renderer);
        fresh.push_back(draw(titles, style));
        ASSERT_FALSE(fresh.back().empty());
    }
    // Guards the test itself: a style that looked like the first one could be drawn with the wrong
    // font without anyone noticing.
    for (std::size_t i = 1; i < fresh.size(); ++i) EXPECT_NE(fresh[i], fresh[0]) << "style " << i << " shows";
    QBMediaPlayerTitleGeneratorManager titles(&renderer);
    // The second round adds the step from the last style back to the first, so the outlined title
    // is followed by a plain one, which the first round does not cover.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(draw(titles, styles[i]), fresh[i]) << "style " << i;
}

// A title laid by its alpha is drawn over its text box only and laid at the box's place: each
// eye of the frame must come out byte for byte as with the whole-frame title, over a noisy
// picture, wherever the text stands (across an edge, wholly outside, against a right edge that
// splits the compositor's groups of four), at each resolution, in both eyes.
TEST(Titles, ATitleDrawnOverItsTextBoxAloneCompositesAsTheWholeFrameTitle)
{
    using R = QBMediaPlayerEnums::Resolution;
    const auto outlined = QBMediaPlayerStringAttribute("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 0.8, 0.2, 1), 30,
                                                       QBMediaPlayerStringColor(0, 0, 1, 1), 3);
    struct Case {
        const char* what;
        unsigned w, h;
        R r;
        std::string text;
        QBMediaPlayerStringAttribute style;
        double x, y, parallax, opacity;
        bool stereo;
        // False for the two rows without visible text. Their frame must then equal the noise
        // exactly, which also shows that the picture below passes through unchanged.
        bool shows = true;  // whether any text lands on the frame
    };
    // Widths of 322 and 330 are picked for the right edge: 322 is 80 groups of four and 2 over,
    // and 330 at a quarter is 82, or 20 groups and 2 over. Negative positions and 900 put the text
    // partly or wholly outside, and the offsets of 6.5 and -7 move the eyes both ways.
    const Case cases[] = {
        {"plain", 320, 180, R::ResolutionFull, "Title", titleStyle(), 40, 30, 0, 1, false},
        {"across the right edge of an odd width", 322, 182, R::ResolutionFull, "Title", titleStyle(), 287, 40, 0, 1,
         false},
        {"across the left and top edges", 320, 180, R::ResolutionFull, "Title", titleStyle(), -23, -9, 0, 0.7, false},
        {"wholly outside", 320, 180, R::ResolutionFull, "Title", titleStyle(), 900, 40, 0, 1, false, false},
        {"no text", 320, 180, R::ResolutionFull, "", titleStyle(), 40, 30, 0, 1, false, false},
        {"outlined, two lines, faded", 320, 180, R::ResolutionFull, "Two\nLines", outlined, 31, 27, 0, 0.45, false},
        {"half resolution", 322, 182, R::ResolutionHalf, "Title", outlined, 37, 53, 0, 1, false},
        {"quarter resolution at the right edge", 330, 190, R::ResolutionQuarter, "Title", titleStyle(), 251, 61, 0, 1,
         false},
        {"both eyes, apart", 320, 180, R::ResolutionFull, "Title", outlined, 41, 30, 6.5, 0.8, true},
        {"both eyes, together", 320, 180, R::ResolutionFull, "Title", titleStyle(), 41, 30, 0, 1, true},
        {"both eyes at half resolution", 322, 182, R::ResolutionHalf, "Title", titleStyle(), 45, 30, -7, 1, true},
    };
    Renderer renderer(Renderer::RenderQualityBilinear);
    QBMediaPlayerCompositorManager compositor(&renderer, 3);
    QBMediaPlayerTitleGeneratorManager titles(&renderer);
    using VideoNode = QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
    // The fixed seed gives the same noise in each run, so a differing byte can be reproduced.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned fw = 0, fh = 0;
        // The generator's own rule gives the frame size, so the picture below matches the title
        // images also where the division leaves a rest: 190 rows at a quarter are 47.
        ASSERT_TRUE(QBMediaPlayerSolidColorGeneratorManager::SizeAtResolution(c.w, c.h, c.r, &fw, &fh));
        const Bytes noise = randomBytes(std::size_t(fw) * fh * 4, &rng);
        // wholeFrame: the title's images drawn frame-sized, as before the box.
        auto frame = [&](bool wholeFrame, unsigned* titleArea) {
            auto info = record(c.w, c.h, c.r, c.stereo);
            // The noise is pushed first and so lies below the title. With random bytes in every
            // pixel, a title laid even one pixel off changes the result, which a plain colour
            // might hide.
            auto* below = push(info.get(), new VideoNode());
            for (QBMediaPlayerImage** eye : {&below->leftEyeImage, &below->rightEyeImage}) {
                // Without stereo only the left image is made, and the right pointer stays null.
                if (eye == &below->rightEyeImage && !c.stereo) break;
                EXPECT_EQ(renderer.AcquireAvailableImage(eye), 0u);
                makeBGRA(*eye, fw, fh, noise);
            }
            auto* title = push(info.get(), new TitleNode());
            title->titleText = c.text;
            title->stringAttribute = c.style;
            title->originX = c.x;
            title->originY = c.y;
            title->parallax = c.parallax;
            title->opacity = c.opacity;
            title->implicitAlpha = true;
            // Position and eye offset are drawn into the whole-frame image itself, and these flags
            // record that. Moving the image again when it is laid would apply both twice.
            title->originApplied = title->parallaxApplied = true;
            if (wholeFrame) {
                // Declared outside the loop so that both eyes are drawn through the same text
                // renderer and not a new one each.
                std::unique_ptr<QBMediaPlayerTextRenderer> text;
                for (QBMediaPlayerImage** eye : {&title->leftEyeImage, &title->rightEyeImage}) {
                    if (eye == &title->rightEyeImage && !c.stereo) break;
                    // The left eye takes the offset as it is and the right eye its negative, so
                    // 6.5 places them 13 apart. This has to agree with what GetImagesSync does on
                    // its own, or the stereo rows would differ.
                    const double e = eye == &title->leftEyeImage ? c.parallax : -c.parallax;
                    EXPECT_EQ(renderer.AcquireAvailableImage(eye), 0u);
                    EXPECT_EQ(titles.MakeTitleImage(c.text, c.style, "", c.x, c.y, e, c.w, c.h, c.r,
                                                    QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8,
                                                    &text, false, *eye),
                              0u);
                }
            } else {
                EXPECT_EQ(titles.GetImagesSync(info.get()), 0u);
            }
            // A title that leaves nothing to draw may have no image. The area then keeps the
            // caller's 0, which still passes the check that the box is small.
            if (title->leftEyeImage) {
                unsigned tw = 0, th = 0;
                title->leftEyeImage->GetDimensions(&tw, &th);
                *titleArea = tw * th;
            }
            QBMediaPlayerImageSet set;
            EXPECT_EQ(compositor.GetImageSetSync(info.get(), &set), 0u);
            std::vector<Bytes> eyes;
            for (auto type : {QBMediaPlayerEnums::ImageTypeLeftEye, QBMediaPlayerEnums::ImageTypeRightEye}) {
                QBMediaPlayerImage* image = nullptr;
                // The request fails for an eye the set does not hold, so a frame without stereo
                // yields one entry and a stereo frame two. The pixels are copied because the
                // images are released just below.
                if (set.GetImage(type, &image) == 0) eyes.push_back(pixelsOf(image));
            }
            renderer.ReleaseImages(&set);
            renderer.ReleaseImages(info.get());
            return eyes;
        };
        unsigned wholeArea = 0, boxArea = 0;
        // Two separate records go through the same compositor and generator, over the same noise.
        // The only difference is how the title's image was made.
        const auto want = frame(true, &wholeArea), got = frame(false, &boxArea);
        ASSERT_EQ(want.size(), c.stereo ? 2u : 1u);
        EXPECT_EQ(wholeArea, fw * fh);
        // A frame of 320 x 180 has 57600 pixels, so the box must stay below 14400. Without this
        // bound the comparison would also pass if the generator still drew whole frames.
        EXPECT_LT(boxArea, wholeArea / 4) << "the title is drawn over its box";
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t e = 0; e < want.size(); ++e) {
            EXPECT_EQ(got[e], want[e]) << (e ? "right eye" : "left eye");
            EXPECT_EQ(got[e] != noise, c.shows) << "whether the text shows";
        }
    }
    EXPECT_EQ(renderer.NumAcquiredImages(), 1u) << "only the scratch image for lower resolutions";
}

#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"

TEST(Titles, PrerenderedTitlesAreCutFromTheCacheUpToTheLimit)
{
    std::unique_ptr<QBMediaPlayerPlayListStandard> playlist(
        QBMediaPlayerPlayListStandard::Create(320, 180, 1, 25, 48000, 1.0));
    const auto style = titleStyle();
    std::vector<QBMediaPlayerCrossPlatformGUID> guids;
    // Five more than the 20 the cache takes by default, so the limit is reached and must hold.
    for (unsigned i = 0; i < 25; ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> t(
            QBMediaPlayerPlayListEntryVisualTitle::Create("Title " + std::to_string(i), &style));
        ASSERT_NE(t, nullptr);
        // The local title is deleted at the end of each pass. The playlist's stored entry is the
        // one whose GUID serves as the key of the prerendered picture, so the GUID is read from
        // there.
        QBMediaPlayerPlayListEntryVisual* stored = nullptr;
        ASSERT_EQ(playlist->SetPlayListEntryVisual(t.get(), 0, i, true, &stored), 0u);
        guids.push_back(stored->GetGUID());
    }
    Renderer renderer(Renderer::RenderQualityBilinear);
    // PrepareTitles takes no arguments and finds its titles through the renderer, so the playlist
    // has to be set first.
    ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
    QBMediaPlayerTitleGeneratorManager titles(&renderer);
    ASSERT_EQ(titles.PrepareTitles(), 0u);
    EXPECT_EQ(titles.NumPrerenderedTitles(), 20u);
    // A second pass over the same playlist adds nothing: titles already there are not stored
    // twice, and the remaining five do not get in.
    ASSERT_EQ(titles.PrepareTitles(), 0u);
    EXPECT_EQ(titles.NumPrerenderedTitles(), 20u);
    ASSERT_EQ(titles.SetMaxPrerenderedTitles(5), 0u);
    ASSERT_EQ(titles.PrepareTitles(), 0u);
    EXPECT_EQ(titles.NumPrerenderedTitles(), 20u) << "a lower limit drops nothing";

    // A cut from the cache shows what a fresh drawing shows.
    auto draw = [&](const QBMediaPlayerCrossPlatformGUID& key) {
        auto info = record(320, 180, QBMediaPlayerEnums::ResolutionFull);
        auto* node = push(info.get(), new TitleNode());
        node->titleText = "Title 3";
        node->stringAttribute = style;
        // The key decides where the picture comes from. The text and style are those of the entry
        // with index 3, so its GUID can be served from the cache, while a default GUID belongs to
        // no entry and the title is drawn anew.
        node->entryGUID = key;
        node->originX = 50;
        node->originY = 60;
        EXPECT_EQ(titles.GetImagesSync(info.get()), 0u);
        const Bytes out = node->leftEyeImage ? pixelsOf(node->leftEyeImage) : Bytes{};
        renderer.ReleaseImages(info.get());
        return out;
    };
    const Bytes cut = draw(guids[3]), fresh = draw(QBMediaPlayerCrossPlatformGUID());
    ASSERT_FALSE(cut.empty());
    EXPECT_NE(cut, Bytes(cut.size(), 0));
    EXPECT_EQ(cut, fresh);
    // Only this call empties the cache; lowering the limit above did not.
    ASSERT_EQ(titles.ClearTitles(), 0u);
    EXPECT_EQ(titles.NumPrerenderedTitles(), 0u);
}
