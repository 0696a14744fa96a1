/*
 * Checks images from allocation through pixel operations to pooling. An image keeps a block that
 * may be larger than its picture, so many tests separate the description (size, colour space,
 * depth) from the memory behind it. Pixel results are compared byte by byte in datum order. The
 * later tests cover ownership: a pipeline owns its effects, an image set refers to images it is
 * given, and the manager lends images, takes them back and either queues or deletes them.
 */
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerPlayListEntryEffect.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>

using namespace QBMediaPlayerStatus;
using E = QBMediaPlayerEnums;
using Image = QBMediaPlayerImage;

namespace {

std::uint8_t* px(Image& im) { return static_cast<std::uint8_t*>(im.Buffer()); }

// An 8-bit image whose pixel (x, y) holds bytes x, y, x + y, ... per datum.
void pattern(Image& im)
{
    unsigned w, h, pitch;
    im.GetDimensions(&w, &h);
    im.GetPitch(&pitch);
    // This gives the bytes per pixel, provided that rows carry no padding and the width is not 0.
    // Datum k of pixel (x, y) becomes x + 3y + k modulo 256, so pixel (8, 6) starts with 26.
    const unsigned per = pitch / w;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned k = 0; k < per; ++k) px(im)[y * pitch + x * per + k] = static_cast<std::uint8_t>(x + 3 * y + k);
}

}  // namespace

TEST(Image, AllocationDescribesTheBuffer)
{
    Image im;
    ASSERT_EQ(im.Alloc(1920, 1080, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    unsigned pitch = 0;
    ASSERT_EQ(im.GetPitch(&pitch), Success);
    // 1920 pixels of 4 bytes give 7680, and 1080 such rows give the 8294400 bytes checked below.
    EXPECT_EQ(pitch, 7680u);
    void* pixels = nullptr;
    unsigned long long size = 0;
    ASSERT_EQ(im.GetPixelsPtr(&pixels, &size), Success);
    EXPECT_EQ(size, 8294400u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels) % 64, 0u);
    // Smaller reallocation keeps the larger block.
    ASSERT_EQ(im.Alloc(960, 540, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    EXPECT_TRUE(im.IsOverAllocated(960, 540));
    EXPECT_FALSE(im.IsOverAllocated(1920, 1080));
    ASSERT_EQ(im.AllocToDefinitiveProperties(960, 540, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    EXPECT_TRUE(im.IsOverAllocated(960, 540));  // same description: nothing happens
    // A changed description makes this call reallocate to the exact size: 960 x 540 x 8 = 4147200
    // bytes, less than the block held before, which plain Alloc would have kept.
    ASSERT_EQ(im.AllocToDefinitiveProperties(960, 540, E::ColorSpaceBGRA, E::BitDepth16, 1), Success);
    im.GetPixelsPtr(&pixels, &size);
    EXPECT_EQ(size, 960u * 540 * 4 * 2);

    struct Case {
        unsigned w, h, cs, bd, ac;
        double sx, sy;
        unsigned status;
    };
    // 65536 x 65536 is 2^32 pixels, which is 0 in 32 bits, so the size must be computed in a wider
    // type before it meets the cap. The last row shows that images accept a depth of 13, which
    // audio chunks refuse.
    const Case cases[] = {
        {16, 16, 6, 9, 1, 1, 1, BadArgument},       // bit depth
        {16, 16, 6, 8, 1, 0, 1, BadArgument},       // scale
        {16, 16, 6, 8, 1, 1, -1, BadArgument},
        {65536, 65536, 6, 16, 1, 1, 1, BadArgument},  // 32 GiB: above the cap, not wrapped
        {4294967295u, 4294967295u, 8, 16, 4294967295u, 1, 1, BadArgument},
        {16, 16, 2, 13, 0, 1, 1, Success},
    };
    for (const auto& c : cases) {
        Image x;
        EXPECT_EQ(x.Alloc(c.w, c.h, static_cast<E::ColorSpace>(c.cs), static_cast<E::BitDepth>(c.bd), c.ac, c.sx, c.sy),
                  c.status)
            << c.w << "x" << c.h;
    }

    Image scaled;
    double sx = 0, sy = 0;
    ASSERT_EQ(scaled.AllocWithAutomaticScaleDetermination(1440, 1080, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    scaled.GetScalingFactors(&sx, &sy);
    // The horizontal factor stretches the picture to 16:9 at its own height: 1080 rows call for
    // 1920 columns, and 1920 / 1440 is 4/3. For 640 x 540 it is 960 / 640 = 1.5.
    EXPECT_DOUBLE_EQ(sx, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(sy, 1.0);
    ASSERT_EQ(scaled.AllocWithAutomaticScaleDetermination(640, 540, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    // Either output may be null when only one factor is wanted.
    scaled.GetScalingFactors(&sx, nullptr);
    EXPECT_DOUBLE_EQ(sx, 1.5);
    ASSERT_EQ(scaled.AllocWithAutomaticScaleDetermination(1920, 1080, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    scaled.GetScalingFactors(&sx, nullptr);
    EXPECT_DOUBLE_EQ(sx, 1.0);
    EXPECT_TRUE(scaled.ScalingFactorsAreTrivial());
}

TEST(Image, FillsFollowTheDatumOrderAndPixelSize)
{
    struct Case {
        unsigned cs, ac;
        std::vector<std::uint8_t> pixel;  // the first pixel after the fill
    };
    // red 1.0, green 0.5, blue 0.0, alpha 1.0
    const Case cases[] = {
        {6, 1, {0, 127, 255, 255}},
        {3, 1, {255, 127, 0, 255}},
        {4, 1, {255, 255, 127, 0}},
        {7, 1, {255, 0, 127, 255}},
        {2, 0, {255, 127, 0}},
        {5, 0, {0, 127, 255}},
        {6, 0, {0, 127, 255}},  // no alpha channel: three datums, nothing written past them
    };
    for (const auto& c : cases) {
        Image im;
        ASSERT_EQ(im.Alloc(3, 2, static_cast<E::ColorSpace>(c.cs), E::BitDepth8, c.ac), Success);
        // Normalized values are scaled by 255 and cut, not rounded, so 0.5 gives 127.5 and is
        // stored as 127.
        ASSERT_EQ(im.FillWithNormalizedRGB(1.0, 0.5, 0.0, 1.0), Success) << c.cs;
        // The expected pixel also sets the step: three bytes without an alpha channel, four with
        // one.
        const std::size_t per = c.pixel.size();
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(std::vector<std::uint8_t>(px(im) + i * per, px(im) + (i + 1) * per), c.pixel) << c.cs;
    }
    Image deep;
    ASSERT_EQ(deep.Alloc(3, 3, E::ColorSpaceBGRA, E::BitDepth10, 1), Success);
    ASSERT_EQ(deep.FillWithNormalizedRGB(1.0, 0.0, 0.0, 1.0), Success);
    // Depths above 8 use one 16-bit word per datum, and 10-bit full scale is 2^10 - 1 = 1023. Nine
    // pixels are an odd count, so a fill that works in wider groups also has a remainder to
    // finish.
    const auto* p16 = static_cast<const std::uint16_t*>(deep.Buffer());
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(std::vector<std::uint16_t>(p16 + 4 * i, p16 + 4 * i + 4), (std::vector<std::uint16_t>{0, 0, 1023, 1023}))
            << i;

    Image im;
    ASSERT_EQ(im.Alloc(2, 2, static_cast<E::ColorSpace>(8), E::BitDepth8, 0), Success);
    EXPECT_EQ(im.FillWithNormalizedRGB(1, 1, 1, 1), NotValid);
    // The range check comes before the colour space check: this image cannot be filled at all, yet
    // 1.5 is reported as a bad argument.
    EXPECT_EQ(im.FillWithNormalizedRGB(1.5, 1, 1, 1), BadArgument);
    Image empty;
    empty.Alloc(0, 0, E::ColorSpaceBGRA, E::BitDepth8, 1);
    EXPECT_EQ(empty.FillWithNormalizedRGB(1, 1, 1, 1), Failed);
}

TEST(Image, AlphaOperations)
{
    Image im;
    ASSERT_EQ(im.Alloc(2, 1, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    im.FillWithBlack();
    // FillWithBlack clears alpha along with the colours, so black here is fully transparent.
    EXPECT_TRUE(im.AlphaIsFullBlack());
    const std::uint8_t pixels[] = {10, 20, 30, 40, 50, 60, 70, 0};
    std::memcpy(im.Buffer(), pixels, sizeof pixels);
    // One pixel with nonzero alpha is enough to make this false; the second pixel's alpha is 0.
    EXPECT_FALSE(im.AlphaIsFullBlack());
    ASSERT_EQ(im.AlphaToColor(false), Success);
    // Each pixel's alpha is copied into its three colour bytes and then set to 255: alpha 40 gives
    // 40, 40, 40, 255.
    EXPECT_EQ(std::vector<std::uint8_t>(px(im), px(im) + 8), (std::vector<std::uint8_t>{40, 40, 40, 255, 0, 0, 0, 255}));
    Image rgb;
    rgb.Alloc(2, 1, E::ColorSpaceRGB, E::BitDepth8, 0);
    EXPECT_EQ(rgb.AlphaToColor(true), NotValid);
    // Without an alpha channel the answer is false, not true for want of anything nonzero.
    EXPECT_FALSE(rgb.AlphaIsFullBlack());
}

TEST(Image, BlackClearsThePictureAndLeavesTheRestOfItsBlock)
{
    // A pooled image keeps the largest block it has had: a small picture in a frame's block.
    Image im;
    ASSERT_EQ(im.Alloc(64, 32, E::ColorSpaceBGRA, E::BitDepth16, 1), Success);
    void* pixels = nullptr;
    unsigned long long block = 0;
    ASSERT_EQ(im.GetPixelsPtr(&pixels, &block), Success);
    // The pictures take 10 x 3 x 4 = 120 and 7 x 5 x 8 = 280 bytes of a 16384-byte block. Neither
    // is a multiple of 16, so a clear that writes wide groups has to finish with a shorter one.
    for (const auto& [w, h, bd] : {std::tuple{10u, 3u, E::BitDepth8}, std::tuple{7u, 5u, E::BitDepth16}}) {
        // The pointer fetched before the loop stays usable only because the smaller allocations
        // keep the block.
        std::memset(pixels, 0xAB, block);
        ASSERT_EQ(im.Alloc(w, h, E::ColorSpaceBGRA, bd, 1), Success);
        ASSERT_EQ(im.FillWithBlack(), Success);
        const std::size_t picture = std::size_t(w) * h * 4 * (bd == E::BitDepth16 ? 2 : 1);
        const auto* bytes = static_cast<const std::uint8_t*>(pixels);
        EXPECT_EQ(std::count(bytes, bytes + picture, 0), std::ptrdiff_t(picture)) << w;
        // Any byte written past the picture would show up as a missing 0xAB.
        EXPECT_EQ(std::count(bytes + picture, bytes + block, 0xAB), std::ptrdiff_t(block - picture)) << w;
    }
}

TEST(Image, ConvertToBGRA)
{
    Image rgba;
    ASSERT_EQ(rgba.Alloc(2, 1, E::ColorSpaceRGBA, E::BitDepth8, 1), Success);
    const std::uint8_t src[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(rgba.Buffer(), src, sizeof src);
    ASSERT_EQ(rgba.Convert(E::ColorSpaceBGRA, E::BitDepth8), Success);
    // Red and blue change places while green and alpha stay, so 1, 2, 3, 4 becomes 3, 2, 1, 4.
    EXPECT_EQ(std::vector<std::uint8_t>(px(rgba), px(rgba) + 8), (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));

    Image rgb;
    ASSERT_EQ(rgb.Alloc(2, 1, E::ColorSpaceRGB, E::BitDepth8, 0), Success);
    const std::uint8_t three[] = {1, 2, 3, 4, 5, 6};
    std::memcpy(rgb.Buffer(), three, sizeof three);
    ASSERT_EQ(rgb.Convert(E::ColorSpaceBGRA, E::BitDepth8), Success);
    E::ColorSpace cs;
    unsigned ac;
    rgb.GetColorSpace(&cs);
    rgb.GetNumAC(&ac);
    // The pixels grow from three bytes to four, so the description must gain an alpha channel too;
    // the added alpha is opaque.
    EXPECT_EQ(cs, E::ColorSpaceBGRA);
    EXPECT_EQ(ac, 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(px(rgb), px(rgb) + 8), (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));

    Image deep;
    deep.Alloc(2, 1, E::ColorSpaceRGBA, E::BitDepth10, 1);
    EXPECT_EQ(deep.Convert(E::ColorSpaceBGRA, E::BitDepth8), Unsupported);
    // Asking for the format the image already has succeeds, even at a depth that cannot be
    // converted to 8 bits.
    EXPECT_EQ(deep.Convert(E::ColorSpaceRGBA, E::BitDepth10), Success);
}

TEST(Image, CopiesAndSubImages)
{
    Image src;
    ASSERT_EQ(src.Alloc(20, 20, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    pattern(src);

    // A destination that keeps a larger block (as pooled images do) still takes the copy.
    Image big;
    ASSERT_EQ(big.Alloc(64, 64, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    ASSERT_EQ(big.Copy(&src), Success);
    // Similarity goes by the description, not by the size of the block, which is still that of 64
    // x 64 pixels.
    EXPECT_TRUE(big.IsSimilar(&src));
    EXPECT_EQ(std::memcmp(big.Buffer(), src.Buffer(), 20 * 20 * 4), 0);
    EXPECT_EQ(big.Copy(nullptr), BadArgument);
    EXPECT_EQ(big.Copy(&big), Success);

    Image half;
    ASSERT_EQ(half.CopyAtResolution(&src, E::ResolutionHalf), Success);
    unsigned w, h;
    half.GetDimensions(&w, &h);
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(h, 10u);
    // Pixel (4, 3) of the half-size copy is pixel (8, 6) of the source, taken as it is and not
    // averaged with its neighbours.
    EXPECT_EQ(px(half)[(3 * 10 + 4) * 4], px(src)[(6 * 20 + 8) * 4]);  // top-left of each 2×2 block
    EXPECT_EQ(half.CopyAtResolution(&src, static_cast<E::Resolution>(5)), BadArgument);

    Image sub;
    // The arguments are top, left, bottom and right, with both ends included, so 0 to 0 is a
    // single row, which is refused.
    EXPECT_EQ(src.GetSubImage(0, 0, 0, 10, &sub), BadArgument);  // one row only
    // Rows -10 to 9 make 20 rows. The ten above the source are black, and source row 0 lands in
    // row 10.
    ASSERT_EQ(src.GetSubImage(-10, 0, 9, 19, &sub), Success);
    sub.GetDimensions(&w, &h);
    EXPECT_EQ(w, 20u);
    EXPECT_EQ(h, 20u);
    for (unsigned i = 0; i < 10 * 20 * 4; ++i) ASSERT_EQ(px(sub)[i], 0) << i;  // top ten rows black
    EXPECT_EQ(std::memcmp(px(sub) + 10 * 20 * 4, px(src), 10 * 20 * 4), 0);
    ASSERT_EQ(src.GetSubImage(100, 100, 110, 110, &sub), Success);  // wholly outside: all black
    ASSERT_EQ(src.GetSubImage(0, 0, 19, 19, &sub), Success);        // whole image: a copy
    EXPECT_EQ(std::memcmp(sub.Buffer(), src.Buffer(), 20 * 20 * 4), 0);
}

// A picture of part of a frame carries its place there through copies; an image the pool lends
// again, or one allocated anew, is a whole frame again.
TEST(Image, AFrameOffsetFollowsCopiesAndEndsAtEachAllocationAndLoan)
{
    Image part;
    ASSERT_EQ(part.Alloc(8, 4, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    EXPECT_FALSE(part.HasFrameOffset());
    // Offsets may be negative, for a part that starts outside the frame.
    ASSERT_EQ(part.SetFrameOffset(-12, 40), Success);
    Image copy;
    ASSERT_EQ(copy.Copy(&part), Success);
    int x = 0, y = 0;
    ASSERT_EQ(copy.GetFrameOffset(&x, &y), Success);
    EXPECT_EQ(x, -12);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(copy.GetFrameOffset(nullptr, &y), BadArgument);
    ASSERT_EQ(copy.AllocToDefinitiveProperties(8, 4, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    EXPECT_FALSE(copy.HasFrameOffset()) << "the same description allocated again";
    ASSERT_EQ(part.Alloc(16, 4, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    EXPECT_FALSE(part.HasFrameOffset());

    QBMediaPlayerImageManager pool;
    QBMediaPlayerImage* lent = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&lent), Success);
    ASSERT_EQ(lent->Alloc(8, 4, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    lent->SetFrameOffset(4, 4);
    ASSERT_EQ(pool.ReleaseImage(lent), Success);
    QBMediaPlayerImage* again = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&again), Success);
    // The pool returns the same object and nothing has allocated it since, so it is the trip
    // through the pool that ends the offset.
    ASSERT_EQ(again, lent);
    EXPECT_FALSE(again->HasFrameOffset());
    pool.ReleaseImage(again);
}

TEST(ImageAsyncPipeline, IdentityAndEffects)
{
    // Counts living effects, so a leak or a double delete shows up in the total. Deletion goes
    // through the base pointer, so it needs the virtual destructor.
    struct Counted : QBMediaPlayerPlayListEntryEffect {
        int* alive;
        explicit Counted(int* a) : alive(a) { ++*alive; }
        ~Counted() override { --*alive; }
    };
    int alive = 0;
    QBMediaPlayerImageAsyncPipeline a, b;
    b.SetPlayListIndex(12);
    // The pipeline takes ownership of these raw pointers; nothing else here deletes them.
    b.SetEffectVector({new Counted(&alive), new Counted(&alive)});
    a.SetEffectVector({new Counted(&alive)});
    EXPECT_EQ(alive, 3);
    ASSERT_EQ(a.AssumeIdentity(&b), Success);
    // The effect of a is deleted and the two of b move over, so 3 becomes 2. The source must end
    // up empty, or both pipelines would delete the same objects.
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(a.GetKey(), b.GetKey());
    unsigned index = 0;
    a.GetPlayListIndex(&index);
    EXPECT_EQ(index, 12u);
    std::vector<QBMediaPlayerPlayListEntryEffect*> effects;
    b.GetEffectVector(&effects);
    EXPECT_TRUE(effects.empty());
    // Handing the same effects back keeps them.
    a.GetEffectVector(&effects);
    // Setting the list a pipeline already holds must not delete the old entries first, because the
    // new ones are the same objects.
    a.SetEffectVector(effects);
    EXPECT_EQ(alive, 2);
    a.Clear();
    EXPECT_EQ(alive, 0);
}

TEST(ImageSet, TypesAreUniqueAndTransfersMoveAll)
{
    // The images live on the stack and are declared before the sets that refer to them, so they
    // outlive both; the sets must not delete them.
    Image l, r;
    QBMediaPlayerImageSet set;
    // An empty set already names the left eye as its primary type.
    EXPECT_EQ(set.GetPrimaryImageType(), E::ImageTypeLeftEye);
    EXPECT_EQ(set.InsertImage(E::ImageTypeLeftEye, &l), Success);
    // A type can be held only once: a second left-eye image is refused and does not replace the
    // first.
    EXPECT_EQ(set.InsertImage(E::ImageTypeLeftEye, &r), Failed);
    EXPECT_EQ(set.InsertImage(E::ImageTypeRightEye, nullptr), BadArgument);
    EXPECT_EQ(set.InsertImage(E::ImageTypeRightEye, &r), Success);
    QBMediaPlayerImage* got = nullptr;
    EXPECT_EQ(set.GetImage(E::ImageTypeRightEye, &got), Success);
    EXPECT_EQ(got, &r);
    QBMediaPlayerImageSetAsyncPipeline target;
    EXPECT_TRUE(set.TransferImagesToImageSet(&target));
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(target.NumImages(), 2u);
    EXPECT_FALSE(set.TransferImagesToImageSet(&target));  // target not empty
    target.SetPlayListFrameIndex(42);
    // The key follows the play list frame index.
    EXPECT_EQ(target.GetKey(), 42u);
    QBMediaPlayerOSUtilities::Time t = 0;
    EXPECT_EQ(target.GetTime(&t), Success);
    EXPECT_GT(t, 0);
}

TEST(ImageManager, LendsReusesAndFrees)
{
    QBMediaPlayerImageManager pool;
    QBMediaPlayerImage* image = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&image), Success);
    QBMediaPlayerImage* again = image;
    EXPECT_EQ(pool.AcquireAvailableImage(&again), BadArgument);  // out pointer not null
    // Never allocated: deleted on release.
    EXPECT_EQ(pool.ReleaseImage(image), Success);
    EXPECT_EQ(pool.NumTrackedImages(), 0u);

    // The released image has been deleted, so this drops a dangling pointer, and Acquire requires
    // null on entry in any case.
    image = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&image), Success);
    ASSERT_EQ(image->Alloc(64, 64, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    // Kept as text because the image receives another GUID on its next loan.
    const std::string firstGuid = image->GetGUID().Get();
    EXPECT_EQ(pool.ReleaseImage(image), Success);
    EXPECT_EQ(pool.NumAvailableImages(), 1u);
    // Releasing it a second time is refused, not queued twice.
    EXPECT_EQ(pool.ReleaseImage(image), BadArgument);
    EXPECT_EQ(pool.NumAvailableImages(), 1u);
    QBMediaPlayerImage foreign;
    // An image the pool did not hand out is refused, so a stack object never enters the queue.
    EXPECT_EQ(pool.ReleaseImage(&foreign), BadArgument);

    QBMediaPlayerImage* reused = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&reused), Success);
    EXPECT_EQ(reused, image);
    EXPECT_NE(reused->GetGUID().Get(), firstGuid);  // a fresh GUID for every loan
    unsigned peak = 0;
    EXPECT_EQ(pool.GetRecommendedTargetImageQuantity(&peak), Success);
    EXPECT_EQ(peak, 1u);
    EXPECT_EQ(pool.GetRecommendedTargetImageQuantity(&peak), Success);
    // Reading the figure resets it: the second call gives 0 although one image is still on loan.
    EXPECT_EQ(peak, 0u);

    // Smart release frees blocks larger than the working frame size.
    pool.UseSmartRelease(true);
    // The returned 64 x 64 block exceeds the 32 x 32 working size, so it is deleted and not
    // queued.
    pool.SetSmartReleaseDimensions(32, 32);
    EXPECT_EQ(pool.ReleaseImage(reused), Success);
    EXPECT_EQ(pool.NumTrackedImages(), 0u);
}

TEST(ImageManager, SmartReleaseKeepsAFrameSizedImage)
{
    // Frame-sized blocks may come from a different allocation than small ones; they must still
    // count as the frame's size, or every frame image given back would be freed.
    QBMediaPlayerImageManager pool;
    pool.UseSmartRelease(true);
    pool.SetSmartReleaseDimensions(1920, 1080);
    for (const auto bd : {E::BitDepth8, E::BitDepth16}) {
        QBMediaPlayerImage* image = nullptr;
        ASSERT_EQ(pool.AcquireAvailableImage(&image), Success);
        ASSERT_EQ(image->AllocToDefinitiveProperties(1920, 1080, E::ColorSpaceBGRA, bd, 1), Success);
        EXPECT_EQ(pool.ReleaseImage(image), Success);
        // The second round borrows the image queued by the first, so the count stays at 1. Its
        // 16-bit block is twice as large as the 8-bit one and must still pass as frame-sized.
        EXPECT_EQ(pool.NumAvailableImages(), 1u) << bd;
    }
}

TEST(ImageManager, TargetQuantityAndSets)
{
    QBMediaPlayerImageManager pool;
    pool.SetTargetImageQuantity(2);
    // Zero-initialized because Acquire refuses an out pointer that is not null.
    QBMediaPlayerImage* images[3] = {};
    for (auto*& im : images) {
        ASSERT_EQ(pool.AcquireAvailableImage(&im), Success);
        im->Alloc(8, 8, E::ColorSpaceBGRA, E::BitDepth8, 1);
    }
    for (auto* im : images) pool.ReleaseImage(im);
    // With three images tracked and a target of 2, the first release deletes its image; the other
    // two are kept. The first pointer in the array is therefore dangling from here on.
    EXPECT_EQ(pool.NumAvailableImages(), 2u);  // the first one back found two others: over the target

    // A set of three types uses the available images for the lowest types.
    QBMediaPlayerImageSet set;
    ASSERT_EQ(pool.AcquireAvailableImages({E::ImageTypeRightEye, E::ImageTypeLeftEye, static_cast<E::ImageTypes>(32)},
                                          &set),
              Success);
    QBMediaPlayerImage* left = nullptr;
    set.GetImage(E::ImageTypeLeftEye, &left);
    unsigned w = 0;
    left->GetWidth(&w);
    // Width 8 shows that the left eye got one of the two pooled images although the right eye was
    // listed first. The third image has to be a new one.
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(pool.NumAcquiredImages(), 3u);
    EXPECT_EQ(pool.AcquireAvailableImages({E::ImageTypeLeftEye}, &set), BadArgument);  // set not empty
    EXPECT_EQ(pool.ReleaseImages(&set), Success);
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(pool.NumAcquiredImages(), 0u);

    ASSERT_EQ(pool.PreallocateImages(4, 16, 16, E::ColorSpaceBGRA, E::BitDepth8, 1), Success);
    // Preallocation fills the pool up to 4 available images, whatever the released set left there,
    // and raises the target from 2 to 4 so that they are kept.
    EXPECT_EQ(pool.NumAvailableImages(), 4u);
    unsigned target = 0;
    pool.GetTargetImageQuantity(&target);
    EXPECT_EQ(target, 4u);
    QBMediaPlayerImage* pre = nullptr;
    pool.AcquireAvailableImage(&pre);
    EXPECT_TRUE(pre->IsAllocated());
    pool.FlushAllAvailableImages();
    EXPECT_EQ(pool.NumAvailableImages(), 0u);
    // Flushing removes only the images waiting in the pool, so the one on loan is still tracked.
    EXPECT_EQ(pool.NumTrackedImages(), 1u);
    // The lent image is deleted with the pool.
}
