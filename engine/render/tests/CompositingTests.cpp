/*
 * Checks compositing from the smallest step outwards: blending one row of pixels, drawing a node
 * into a band of rows, sharing a picture's height among worker threads, and compositing a node
 * into one eye's image. Expected bytes come from hand arithmetic, from the scalar row blend, from
 * filling the background first, or from ffmpeg run on the same raw pictures. The row and band
 * calls write into the target buffer they are given. The per-eye step instead works through an
 * image set and may put the node's image in the frame's place, so results are read back from the
 * set. It also takes over the node image, and tests that care about this count the images still
 * acquired from the pool.
 */
#include "engine/render/testing/PipelineTestSupport.h"

#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerBandWorkerPool.h"
#include "engine/render/QBMediaPlayerCompositorUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace pipelinetest;
using Utils = QBMediaPlayerCompositorUtilities;

namespace {

// Repeats one four-byte pixel count times. The bytes are in blue, green, red, alpha order, so the
// fourth value of each literal is alpha.
Bytes pixels(std::initializer_list<std::uint8_t> bgra, unsigned count)
{
    Bytes out;
    for (unsigned i = 0; i < count; ++i) out.insert(out.end(), bgra.begin(), bgra.end());
    return out;
}

// Takes both widths from the buffer sizes, four bytes to a pixel, so a test can't pass a width
// that disagrees with its buffer. Returns the blend's status, where 0 is success, and changes d in
// place.
unsigned blend(const Bytes& s, Bytes* d, double o, int x, bool alpha)
{
    return Utils::CompositeRGBA_SSE_8(s.data(), d->data(), unsigned(s.size() / 4), unsigned(d->size() / 4), o, x, 2, 1,
                                      0, 3, alpha);
}

// Adds nothing to its base and only gives it a short name. Tests set the inherited opacity, origin
// and alpha fields directly and leave the rest at their defaults.
struct Node : QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync {};

}  // namespace

TEST(RowBlend, HandComputedPixels)
{
    // Alpha 255 at opacity 1 weighs the source by floor(255 x 255 / 256) = 254, not 255.
    Bytes d = pixels({10, 20, 30, 40}, 4);
    ASSERT_EQ(blend(pixels({200, 100, 50, 255}, 4), &d, 1.0, 0, true), 0u);
    // With a weight of 254/256, 200 floors to 198, 100 to 99 and 50 to 49, and the small target
    // values add nothing after flooring. Alpha follows another rule: the same weight would have
    // turned 255 into 253.
    EXPECT_EQ(d, pixels({198, 99, 49, 255}, 4));

    // A source pixel of alpha 0 leaves the target pixel as it was.
    d = pixels({10, 20, 30, 40}, 4);
    ASSERT_EQ(blend(pixels({200, 100, 50, 0}, 4), &d, 1.0, 0, true), 0u);
    EXPECT_EQ(d, pixels({10, 20, 30, 40}, 4));

    // Ten pixels without alpha at 0.5: eight in 8.8 fixed point (127/256 each), two in floating
    // point, all at the same span positions.
    d = pixels({100, 100, 100, 100}, 10);
    ASSERT_EQ(blend(pixels({200, 200, 200, 200}, 10), &d, 0.5, 0, false), 0u);
    // In fixed point each term is floored on its own: floor(200 x 127 / 256) = 99 plus floor(100 x
    // 127 / 256) = 49 gives 148. The floating-point pixels get 100 + 50 = 150. The step between
    // the two values is expected output, so a change to the size of the vector group moves it and
    // fails here.
    Bytes expected = pixels({148, 148, 148, 148}, 8);
    const Bytes tail = pixels({150, 150, 150, 150}, 2);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(d, expected);

    // Opacity 0 changes nothing, whatever the mode.
    for (bool alpha : {false, true}) {
        d = pixels({1, 2, 3, 4}, 5);
        ASSERT_EQ(blend(pixels({200, 200, 200, 255}, 5), &d, 0.0, 0, alpha), 0u);
        EXPECT_EQ(d, pixels({1, 2, 3, 4}, 5));
    }
}

TEST(RowBlend, OriginsClipTheSpan)
{
    Bytes s;
    // Every source pixel carries its own index as its colour, so the expected bytes show which
    // source pixel landed where.
    for (std::uint8_t i = 0; i < 6; ++i) s.insert(s.end(), {i, i, i, 255});
    Bytes d = pixels({99, 99, 99, 99}, 8);
    // At x = -3 the source's fourth pixel lands on target pixel 0.
    ASSERT_EQ(blend(s, &d, 1.0, -3, false), 0u);
    // Six source pixels less the three cut off on the left leave three to draw, and the other five
    // target pixels keep their 99. At opacity 1 without alpha the values arrive unchanged; a
    // weight of 254/256 would have turned 3 into 2.
    Bytes expected = {3, 3, 3, 255, 4, 4, 4, 255, 5, 5, 5, 255};
    const Bytes rest = pixels({99, 99, 99, 99}, 5);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(d, expected);

    // 8 is the first position past the eight-pixel target, and at -6 the six-pixel source ends
    // just before pixel 0. Adding the width to the largest int would overflow, so the clipping
    // can't rely on a plain int sum. A span that misses the row counts as success, not as an
    // error.
    for (int x : {8, 9, -6, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        d = pixels({99, 99, 99, 99}, 8);
        EXPECT_EQ(blend(s, &d, 0.5, x, true), 0u) << x;
        EXPECT_EQ(d, pixels({99, 99, 99, 99}, 8)) << x;
    }
}

TEST(RowBlend, RefusesBadArguments)
{
    // The valid call is varied one argument at a time, so each status of 2 can be put down to that
    // argument alone.
    Bytes s = pixels({1, 1, 1, 1}, 4), d = s;
    EXPECT_EQ(Utils::CompositeRGBA_SSE_8(nullptr, d.data(), 4, 4, 1, 0, 2, 1, 0, 3, false), 2u);
    EXPECT_EQ(Utils::CompositeRGBA_SSE_8(s.data(), nullptr, 4, 4, 1, 0, 2, 1, 0, 3, false), 2u);
    EXPECT_EQ(Utils::CompositeRGBA_SSE_8(s.data(), d.data(), 0, 4, 1, 0, 2, 1, 0, 3, false), 2u);
    EXPECT_EQ(Utils::CompositeRGBA_SSE_8(s.data(), d.data(), 4, 4, 1.5, 0, 2, 1, 0, 3, false), 2u);
    // NaN compares false with both bounds, so a check written as "below 0 or above 1" would let it
    // through.
    EXPECT_EQ(Utils::CompositeRGBA_SSE_8(s.data(), d.data(), 4, 4, std::nan(""), 0, 2, 1, 0, 3, false), 2u);
    EXPECT_EQ(Utils::CompositeRGBA_SSE_8(s.data(), d.data(), 4, 4, 1, 0, 2, 1, 0, 4, false), 2u);
}

// Runs the vector and the scalar blend on the same input and demands identical bytes, so a change
// to the rounding of one must be made in the other too. The fixed seed repeats the same pixels on
// every run. Widths up to 40 cover rows too short for a full vector group as well as rows with
// leftover pixels after several groups.
TEST(RowBlend, VectorGroupsEqualTheScalarFormulasForWidths1To40)
{
    std::mt19937 rng(7);
    for (unsigned w = 1; w <= 40; ++w)
        for (bool alpha : {false, true})
            for (double o : {0.25, 0.5, 0.77, 1.0})
                for (int x : {-5, -1, 0, 3}) {
                    // The target is zero to six pixels wider than the source. Together with the
                    // four origins this gives spans cut on the left, cut on the right, lying
                    // wholly inside, or empty, as with width 3 at x = -5.
                    const unsigned tw = w + (rng() % 7);
                    Bytes s = randomBytes(std::size_t(w) * 4, &rng);
                    // Some fully transparent and fully opaque pixels as well.
                    for (unsigned i = 0; i < w; i += 3) s[i * 4 + 3] = (i % 2) ? 0 : 255;
                    const Bytes d = randomBytes(std::size_t(tw) * 4, &rng);
                    // Both outputs start from the same target bytes, so the comparison also
                    // catches a write outside the span by either blend.
                    Bytes vec = d, ref = d;
                    ASSERT_EQ(Utils::CompositeRGBA_SSE_8(s.data(), vec.data(), w, tw, o, x, 2, 1, 0, 3, alpha), 0u);
                    ASSERT_EQ(Utils::CompositeRGBA_Scalar_8(s.data(), ref.data(), w, tw, o, x, 2, 1, 0, 3, alpha), 0u);
                    ASSERT_EQ(vec, ref) << "w " << w << " alpha " << alpha << " o " << o << " x " << x;
                }
}

TEST(BandJob, NodesOutsideTheFrameDrawNothingAndBadOriginsAreRefused)
{
    QBMediaPlayerImage source, target;
    makeBGRA(&source, 4, 4, pixels({200, 200, 200, 255}, 16));
    makeBGRA(&target, 8, 6, pixels({10, 10, 10, 255}, 48));
    // One snapshot serves the whole loop, because none of its cases may change the target.
    const Bytes before = pixelsOf(&target);
    Node node;
    node.opacity = 0.5;
    struct Case {
        double x, y;
        unsigned status;
    };
    // The target is 8 by 6 and the source 4 by 4, so y = 6, x = -4 and x = 8 are the nearest whole
    // positions with no overlap. The values around 1e12 and -3e9 don't fit a 32-bit int, and
    // converting such a double to int is undefined in C++, so they must be ruled out before the
    // conversion. Finite origins off the frame succeed and draw nothing; NaN and infinity are
    // refused with 2.
    const Case cases[] = {
        {0, -5000, 0}, {0, 6, 0}, {-4, 0, 0}, {8, 2, 0}, {1e12, 0, 0}, {0, -1e12, 0}, {-3e9, 2.5, 0},
        {std::nan(""), 0, 2}, {0, INFINITY, 2},
    };
    for (const Case& c : cases) {
        node.originX = c.x;
        node.originY = c.y;
        EXPECT_EQ(Utils::CompositeBand(&node, &source, &target, 0, 6, 0.0), c.status) << c.x << "," << c.y;
        EXPECT_EQ(pixelsOf(&target), before) << c.x << "," << c.y;
    }
    // A node whose top edge lies inside the band is drawn from that edge on.
    node.originX = 0;
    node.originY = 4.4;  // rounds to 4
    // The band starts at row 3 but the node at row 4, so row 3 must stay as it was even though it
    // belongs to the band. Only the first two of the node's four rows fit above the frame's lower
    // edge.
    ASSERT_EQ(Utils::CompositeBand(&node, &source, &target, 3, 6, 0.0), 0u);
    const Bytes after = pixelsOf(&target);
    // 4 x 8 x 4 = 128 bytes, which is the four rows above the node at eight pixels of four bytes.
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 4 * 8 * 4), Bytes(before.begin(), before.begin() + 4 * 8 * 4));
    EXPECT_NE(Bytes(after.begin() + 4 * 8 * 4, after.end()), Bytes(before.begin() + 4 * 8 * 4, before.end()));

    node.originY = 0;
    // This node could be drawn at its position; the non-zero last argument alone brings the
    // refusal. Its status, 21, differs from the 2 given for bad arguments.
    EXPECT_EQ(Utils::CompositeBand(&node, &source, &target, 0, 6, 0.5), 21u) << "parallax";
    // Three-byte pixels would be read as four.
    QBMediaPlayerImage rgb;
    ASSERT_EQ(rgb.Alloc(4, 4, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 0), 0u);
    EXPECT_EQ(Utils::CompositeBand(&node, &rgb, &target, 0, 6, 0.0), 2u);
}

TEST(BandJob, TheZeroRowTestLooksAtTheWholeRow)
{
    // A row of 40000 pixels (160000 bytes) whose only non-zero byte lies past the first 131072.
    const unsigned w = 40000;
    Bytes row(std::size_t(w) * 4, 0);
    // Byte 140001 is the second byte of pixel 35000. A test for zeros that stopped at 131072 bytes
    // would take this row for empty and skip it.
    row[140001] = 255;
    QBMediaPlayerImage source, target;
    makeBGRA(&source, w, 1, row);
    makeBGRA(&target, w, 1, Bytes(std::size_t(w) * 4, 200));
    Node node;
    node.opacity = 0.5;
    ASSERT_EQ(Utils::CompositeBand(&node, &source, &target, 0, 1, 0.0), 0u);
    // Without alpha a non-zero row darkens all of it: floor(200 x 127 / 256) = 99.
    EXPECT_EQ(pixelsOf(&target)[0], 99);

    std::fill(row.begin(), row.end(), 0);
    makeBGRA(&source, w, 1, row);
    makeBGRA(&target, w, 1, Bytes(std::size_t(w) * 4, 200));
    ASSERT_EQ(Utils::CompositeBand(&node, &source, &target, 0, 1, 0.0), 0u);
    // Skipping is not just a shortcut, since it changes the result: blending this row at 0.5 would
    // have darkened the target to 99, as above. The test for zeros therefore has to be exact.
    EXPECT_EQ(pixelsOf(&target)[0], 200) << "an all-zero row is skipped";
}

TEST(BandWorkers, SplitTheHeightIntoBands)
{
    QBMediaPlayerBandWorkerPool pool(8);
    ASSERT_TRUE(pool.IsValid());
    // 1080 rows divide evenly into eight bands of 135. 1081 gives seven bands of 135 and a last
    // one of 136. With 3 rows the share is 0, so seven workers get an empty band and the last gets
    // all three rows; a job must therefore cope with its first row equal to its end.
    for (unsigned h : {1080u, 1081u, 3u}) {
        std::mutex m;
        std::vector<std::pair<unsigned, unsigned>> bands;
        ASSERT_EQ(pool.Run(h, [&](unsigned f, unsigned e) {
            // The job runs on several threads at once, so the shared list needs the lock.
            std::lock_guard<std::mutex> g(m);
            bands.emplace_back(f, e);
            return 0u;
        }),
                  0u);
        // Bands are recorded in whatever order the workers get to them. Sorting restores the order
        // by row, and for a height of 3 it puts the band from 0 to 3 after the empty ones from 0
        // to 0.
        std::sort(bands.begin(), bands.end());
        ASSERT_EQ(bands.size(), 8u);
        EXPECT_EQ(bands.back().second, h);
        EXPECT_EQ(bands.back().second - bands.back().first, h - 7 * (h / 8)) << h;
        for (unsigned k = 0; k + 1 < 8; ++k) EXPECT_EQ(bands[k].second - bands[k].first, h / 8);
    }
    // The first failure in worker order is the answer.
    EXPECT_EQ(pool.Run(80, [](unsigned f, unsigned) { return f >= 30 ? 21u : 0u; }), 21u);
}

// The player renders a picture in place from the window's thread (a refresh) and from the
// playback thread (a frame it could not wait for) through the same team: each owner's job is
// whole when its Run returns, never left half written for the picture to be drawn.
TEST(BandWorkers, TwoOwnersAtOnceEachGetTheirWholeJob)
{
    QBMediaPlayerBandWorkerPool pool(4);
    ASSERT_TRUE(pool.IsValid());
    constexpr unsigned kRows = 64, kRounds = 400;
    // One owner's loop: clear its own rows, run a job that marks them all, then count the rows
    // without the mark. If Run returned before its own bands were finished, or dropped them for
    // the other owner's job, some rows would still be 0.
    const auto owner = [&](std::uint8_t mark, std::atomic<unsigned>* torn) {
        // The rows are atomic so that a Run that returned too early shows up as a count of
        // unwritten rows and not as a data race, which is undefined behaviour.
        std::vector<std::atomic<std::uint8_t>> rows(kRows);
        for (unsigned round = 0; round < kRounds; ++round) {
            for (auto& r : rows) r = 0;
            pool.Run(kRows, [&](unsigned f, unsigned e) {
                for (unsigned y = f; y < e; ++y) rows[y] = mark;
                return 0u;
            });
            for (auto& r : rows)
                if (r != mark) ++*torn;
        }
    };
    std::atomic<unsigned> torn{0};
    // The second owner runs on its own thread while this thread runs the first, both on the same
    // pool. The join has to come before torn is read and before the locals that thread uses go
    // away.
    std::thread second(owner, std::uint8_t(2), &torn);
    owner(1, &torn);
    second.join();
    EXPECT_EQ(torn.load(), 0u) << "rows not written when Run returned";
}

namespace {

// Sets up a frame and a node image, both acquired from the pool, with the frame in the set as the
// left eye's image. Two images are thus acquired before run() and one should be afterwards,
// whether the node was adopted or drawn and given back. Members are destroyed in reverse order, so
// the set goes before the pool its images came from.
struct EyeFixture {
    QBMediaPlayerImageManager pool;
    QBMediaPlayerBandWorkerPool workers{4};
    QBMediaPlayerImageSet set;
    QBMediaPlayerImage* frame = nullptr;
    QBMediaPlayerImage* node = nullptr;
    Node n;
    EyeFixture(unsigned fw, unsigned fh, unsigned nw, unsigned nh)
    {
        pool.AcquireAvailableImage(&frame);
        pool.AcquireAvailableImage(&node);
        makeBGRA(frame, fw, fh, pixels({10, 10, 10, 255}, fw * fh));
        Bytes p;
        // The first byte counts the pixels, wrapping after 255, so that a row copied to the wrong
        // place can be recognised.
        for (unsigned i = 0; i < nw * nh; ++i) p.insert(p.end(), {std::uint8_t(i), 50, 60, 255});
        makeBGRA(node, nw, nh, p);
        set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, frame);
    }
    // Good for one call per fixture, because the step takes over the node image: afterwards it is
    // either the set's image or back in the pool.
    unsigned run() { return Utils::CompositeNodeEye(&set, QBMediaPlayerEnums::ImageTypeLeftEye, &n, node, &workers, &pool); }
    // Asks the set each time, because after an adoption the frame member points to an image that
    // has gone back to the pool.
    QBMediaPlayerImage* main() const
    {
        QBMediaPlayerImage* m = nullptr;
        set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &m);
        return m;
    }
};

// Reports a bit depth no row can be copied at.
class OddDepthImage : public QBMediaPlayerImage {
public:
    unsigned GetBitDepth(BitDepth* bd) override
    {
        *bd = QBMediaPlayerEnums::BitDepth24;
        return 0;
    }
};

}  // namespace

TEST(PerEyeStep, AdoptsAnImageThatCoversTheFrame)
{
    // Same size, origin left alone and full opacity by default: nothing of the frame would remain
    // visible, so the set takes the node's image itself and no pixels are copied.
    EyeFixture f(4, 3, 4, 3);
    QBMediaPlayerImage* node = f.node;
    ASSERT_EQ(f.run(), 0u);
    EXPECT_EQ(f.main(), node);
    EXPECT_EQ(f.pool.NumAcquiredImages(), 1u) << "the frame's former image went back";
}

TEST(PerEyeStep, CopiesWholeRowsOfAnImageOfAnotherHeight)
{
    EyeFixture f(4, 4, 4, 2);
    // The node's pixels have to be read before the run, since its image goes back to the pool
    // during it.
    const Bytes nodePixels = pixelsOf(f.node), before = pixelsOf(f.frame);
    f.n.originY = 1;
    ASSERT_EQ(f.run(), 0u);
    Bytes expected = before;
    // A row is 4 pixels of 4 bytes, so offset 16 is the start of row 1. The node's 32 bytes
    // replace rows 1 and 2, while rows 0 and 3 keep the frame's pixels.
    std::copy(nodePixels.begin(), nodePixels.end(), expected.begin() + 16);
    EXPECT_EQ(pixelsOf(f.main()), expected);
    EXPECT_EQ(f.pool.NumAcquiredImages(), 1u) << "the node image went back";

    EyeFixture up(4, 4, 4, 2);
    up.n.originY = -1;  // source row 1 lands on row 0
    const Bytes upPixels = pixelsOf(up.node);
    ASSERT_EQ(up.run(), 0u);
    const Bytes upOut = pixelsOf(up.main());
    // The node's row 0 falls above the frame, so the frame's first row must equal bytes 16 to 31
    // of the node.
    EXPECT_EQ(Bytes(upOut.begin(), upOut.begin() + 16), Bytes(upPixels.begin() + 16, upPixels.end()));
}

TEST(PerEyeStep, RefusesARowCopyAtAnUnsupportedDepth)
{
    QBMediaPlayerImageManager pool;
    QBMediaPlayerBandWorkerPool workers(2);
    QBMediaPlayerImageSet set;
    QBMediaPlayerImage frame;
    OddDepthImage node;
    makeBGRA(&frame, 4, 4);
    // As wide as the frame but shorter, which leads to the copying of whole rows, where the
    // reported bit depth decides how many bytes a row has.
    makeBGRA(&node, 4, 2);
    set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &frame);
    Node n;
    EXPECT_EQ(Utils::CompositeNodeEye(&set, QBMediaPlayerEnums::ImageTypeLeftEye, &n, &node, &workers, &pool), 2u);
}

TEST(PerEyeStep, BlendsInBandsAndFailsWithoutTheEyesImage)
{
    EyeFixture f(8, 8, 3, 3);
    f.n.originX = 2;
    f.n.originY = 2;
    f.n.opacity = 1.0;
    ASSERT_EQ(f.run(), 0u);
    const Bytes out = pixelsOf(f.main());
    // The index picks the second byte, green, of pixel (2, 2), the first one under the node. The
    // next check reads pixel (1, 1), just outside it, which must keep the frame's 10.
    EXPECT_EQ(out[(2 * 8 + 2) * 4 + 1], 50);
    EXPECT_EQ(out[(1 * 8 + 1) * 4 + 1], 10);

    EyeFixture g(8, 8, 3, 3);
    // The set holds only a left image, so the step fails with 5. It gives the node image back on
    // this failure too, and a caller that also released it would do so twice.
    EXPECT_EQ(Utils::CompositeNodeEye(&g.set, QBMediaPlayerEnums::ImageTypeRightEye, &g.n, g.node, &g.workers, &g.pool),
              5u);
    EXPECT_EQ(g.pool.NumAcquiredImages(), 1u) << "the node image went back";
}

// The background fill waits for the first step that keeps frame pixels; every road must then
// give exactly what filling first gave, and only an adoption may skip the fill.
TEST(PerEyeStep, ADeferredBackgroundGivesThePixelsOfAnEarlyFill)
{
    struct Case {
        const char* name;
        unsigned nw, nh;
        double opacity, x, y;
        bool implicitAlpha;
        std::uint8_t nodeAlpha;
        bool adopted;
    };
    // A node is adopted only if it has the frame's size, sits at the origin, has full opacity and
    // does not blend by its alpha. With alpha ignored, even a node of alpha 0 is adopted. The
    // other rows each break one of these conditions. In the case of copied rows, the four rows
    // placed at y = 1 leave rows 0 and 5 showing the background.
    const Case cases[] = {
        {"covering opaque node", 8, 6, 1.0, 0, 0, false, 255, true},
        {"covering node with alpha ignored", 8, 6, 1.0, 0, 0, false, 0, true},
        {"smaller node", 3, 3, 1.0, 2, 2, false, 255, false},
        {"covering node half opaque", 8, 6, 0.5, 0, 0, false, 255, false},
        {"covering transparent node", 8, 6, 1.0, 0, 0, true, 0, false},
        {"covering half transparent node", 8, 6, 1.0, 0, 0, true, 128, false},
        {"covering node moved right", 8, 6, 1.0, 1, 0, false, 255, false},
        {"shorter node, rows copied", 8, 4, 1.0, 0, 1, false, 255, false},
        {"shorter node at opacity 0", 8, 4, 0.0, 0, 0, false, 255, false},
    };
    // Four colour values in red, green, blue, alpha order, then one flag for each eye, left and
    // right, telling whether that eye's fill is still to be done.
    const Utils::DeferredBackground colour{0.2, 0.4, 0.6, 1.0, false, false};
    for (const Case& c : cases) {
        // Builds the same scene from scratch for each call, because the step uses up the node
        // image. With deferred set, the step gets the background with the left fill pending;
        // otherwise the frame is filled here first and the step gets no background.
        auto run = [&](bool deferred, bool* pendingAfter) {
            QBMediaPlayerImageManager pool;
            QBMediaPlayerBandWorkerPool workers(3);
            QBMediaPlayerImageSet set;
            QBMediaPlayerImage* frame = nullptr;
            QBMediaPlayerImage* node = nullptr;
            pool.AcquireAvailableImage(&frame);
            pool.AcquireAvailableImage(&node);
            // An unfilled frame holds whatever its buffer held last.
            makeBGRA(frame, 8, 6, pixels({0xEE, 0x11, 0xEE, 0x11}, 48));
            Utils::DeferredBackground background = colour;
            background.left = deferred;
            if (!deferred) {
                EXPECT_EQ(frame->FillWithNormalizedRGB(0.2, 0.4, 0.6, 1.0), 0u);
            }
            Bytes p;
            for (unsigned i = 0; i < c.nw * c.nh; ++i) p.insert(p.end(), {std::uint8_t(7 * i), 90, 200, c.nodeAlpha});
            makeBGRA(node, c.nw, c.nh, p);
            set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, frame);
            Node n;
            n.opacity = c.opacity;
            n.originX = c.x;
            n.originY = c.y;
            n.implicitAlpha = c.implicitAlpha;
            EXPECT_EQ(Utils::CompositeNodeEye(&set, QBMediaPlayerEnums::ImageTypeLeftEye, &n, node, &workers, &pool,
                                              deferred ? &background : nullptr),
                      0u)
                << c.name;
            // Has to be read before the next call, which clears the flag of any fill it lays and
            // would hide a step that had left it pending.
            if (pendingAfter) *pendingAfter = background.left;
            // With no flag set this must change nothing. If it filled the frame regardless, it
            // would wipe out the node just drawn.
            EXPECT_EQ(Utils::LayDeferredBackground(&set, &background), 0u);
            QBMediaPlayerImage* out = nullptr;
            set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &out);
            EXPECT_EQ(out == node, c.adopted) << c.name;
            return pixelsOf(out);
        };
        // Starts as true, so the check below passes only if the run really reported a settled
        // fill.
        bool pending = true;
        const Bytes deferred = run(true, &pending);
        EXPECT_EQ(deferred, run(false, nullptr)) << c.name;
        EXPECT_FALSE(pending) << c.name << ": the step settles the fill either way";
    }
}

TEST(PerEyeStep, ABackgroundNoNodeCoveredIsLaidAtTheEnd)
{
    QBMediaPlayerImageSet set;
    QBMediaPlayerImage left, right;
    makeBGRA(&left, 2, 2, pixels({1, 2, 3, 4}, 4));
    makeBGRA(&right, 2, 2, pixels({1, 2, 3, 4}, 4));
    set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left);
    set.InsertImage(QBMediaPlayerEnums::ImageTypeRightEye, &right);
    // Only the right eye's fill is pending, so the left image shows that an eye without its flag
    // is left alone.
    Utils::DeferredBackground background{0.0, 0.0, 1.0, 1.0, false, true};
    ASSERT_EQ(Utils::LayDeferredBackground(&set, &background), 0u);
    EXPECT_EQ(pixelsOf(&left), pixels({1, 2, 3, 4}, 4)) << "no fill was pending for the left eye";
    EXPECT_EQ(pixelsOf(&right), pixels({255, 0, 0, 255}, 4)) << "blue, in blue-green-red-alpha order";
    EXPECT_FALSE(background.right);

    QBMediaPlayerImageSet mono;
    mono.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left);
    // Asks for a right eye from a set that has only a left one. This must be reported as a
    // failure, not passed over.
    Utils::DeferredBackground missing{0.0, 0.0, 1.0, 1.0, false, true};
    EXPECT_NE(Utils::LayDeferredBackground(&mono, &missing), 0u) << "a pending eye the set lacks";
}

// Solid colours beneath a node that will be adopted whole are dropped before any stage sees
// the frame; anything that might leave one of their pixels visible keeps them all.
TEST(CoveredNodes, OnlySolidColoursUnderACoveringNodeAreDropped)
{
    using VNode = QBMediaPlayerPlayListRenderInfoVisualNode;
    // The defaults describe a clip that covers the frame, so each case below needs to state only
    // what differs from that.
    struct Top {
        double opacity = 1.0, scale = 1.0, x = 0.0, parallax = 0.0;
        bool implicitAlpha = false, effect = false;
        unsigned width = 0, height = 1080;  // the clip's size; width 0: the frame's
    };
    struct Case {
        const char* name;
        Top top;
        QBMediaPlayerEnums::Resolution resolution;
        bool stereo;
        unsigned frameWidth;
        bool dropped;
    };
    const auto full = QBMediaPlayerEnums::ResolutionFull, eighth = QBMediaPlayerEnums::ResolutionEighth;
    // At an eighth, 1920 by 1080 becomes exactly 240 by 135. A width of 1916 gives 239.5, so the
    // scaled clip can't be counted on to reach the frame's edge and the colours below it stay.
    const Case cases[] = {
        {"opaque full-frame clip", {}, full, false, 1920, true},
        {"the same at an eighth", {}, eighth, false, 1920, true},
        {"frame not divisible at an eighth", {}, eighth, false, 1916, false},
        {"half opaque, as in a dissolve", {0.5}, full, false, 1920, false},
        {"scaled", {1.0, 0.5}, full, false, 1920, false},
        {"moved", {1.0, 1.0, 4.0}, full, false, 1920, false},
        {"with parallax", {1.0, 1.0, 0.0, 2.0}, full, false, 1920, false},
        {"blends by its alpha", {1.0, 1.0, 0.0, 0.0, true}, full, false, 1920, false},
        {"with an effect", {1.0, 1.0, 0.0, 0.0, false, true}, full, false, 1920, false},
        {"smaller clip", {1.0, 1.0, 0.0, 0.0, false, false, 1280, 720}, full, false, 1920, false},
        {"stereo frame", {}, full, true, 1920, false},
    };
    for (const Case& c : cases) {
        QBMediaPlayerPlayListRenderInfoVisual info;
        ASSERT_EQ(info.SetFrameDimensions(c.frameWidth, 1080), 0u);
        ASSERT_EQ(info.SetResolution(c.resolution), 0u);
        ASSERT_EQ(info.SetStereo(c.stereo), 0u);
        // A solid colour, a title, a solid colour, the clip, and a solid colour above, all
        // colours half opaque so that only the clip may cover.
        auto push = [&](VNode* n) { ASSERT_EQ(info.PushBackRenderInfoVisualNode(&n, true), 0u); };
        auto halfOpaque = [] {
            VNode* n = new QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
            n->opacity = 0.5;
            return n;
        };
        push(halfOpaque());
        push(new QBMediaPlayerPlayListRenderInfoVisualNodeTitle);
        push(halfOpaque());
        auto* clip = new QBMediaPlayerPlayListRenderInfoVisualNodeVideo;
        clip->opacity = c.top.opacity;
        clip->scaleX = clip->scaleY = c.top.scale;
        clip->originX = c.top.x;
        clip->parallax = c.top.parallax;
        clip->implicitAlpha = c.top.implicitAlpha;
        if (c.top.effect) clip->effects.push_back(nullptr);  // only its presence counts
        clip->sourceFrameWidth = c.top.width ? c.top.width : c.frameWidth;
        clip->sourceFrameHeight = c.top.height;
        push(clip);
        push(halfOpaque());
        std::set<std::string> keysBefore;
        info.GetGUIDMapKeys(&keysBefore, true);

        // Two is the number of solid colours below the clip. The title between them stays because
        // it isn't a solid colour, and the last colour stays because it lies above the clip.
        EXPECT_EQ(Utils::DropCoveredSolidColorNodes(&info), c.dropped ? 2u : 0u) << c.name;
        std::vector<VNode::Type> left;
        for (VNode* n : info.NodesUnsynced()) left.push_back(n->GetType());
        const std::vector<VNode::Type> expected =
            c.dropped ? std::vector<VNode::Type>{VNode::TypeTitle, VNode::TypeVideo, VNode::TypeSolidColor}
                      : std::vector<VNode::Type>{VNode::TypeSolidColor, VNode::TypeTitle, VNode::TypeSolidColor,
                                                 VNode::TypeVideo, VNode::TypeSolidColor};
        EXPECT_EQ(left, expected) << c.name;
        std::set<std::string> keys;
        info.GetGUIDMapKeys(&keys, true);
        // Without stereo each node dropped takes one key with it, so two dropped nodes leave two
        // keys fewer. A key left behind would stand for an image that no node uses any more.
        EXPECT_EQ(keys.size(), keysBefore.size() - (c.dropped ? 2u : 0u) * (c.stereo ? 2u : 1u))
            << c.name << ": a dropped node's image keys go with it";
    }

    // A covering solid colour hides the solid colours under it too.
    QBMediaPlayerPlayListRenderInfoVisual info;
    info.SetFrameDimensions(64, 36);
    info.SetResolution(full);
    // Nodes are pushed from the bottom up, so the opaque colour lies below the one of alpha 0. The
    // upper one still covers it, because alpha has no effect unless the node blends by it.
    for (double alpha : {1.0, 0.0}) {
        VNode* n = new QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
        static_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor*>(n)->alpha = alpha;
        ASSERT_EQ(info.PushBackRenderInfoVisualNode(&n, true), 0u);
    }
    EXPECT_EQ(Utils::DropCoveredSolidColorNodes(&info), 1u);
    ASSERT_EQ(info.NodesUnsynced().size(), 1u);
    EXPECT_EQ(static_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor*>(info.NodesUnsynced()[0])->alpha, 0.0)
        << "the upper one stays: without blending by alpha it is adopted whole, alpha and all";
}

// ffmpeg's overlay (alpha) and blend (opacity) judge larger composites. The dissolve agrees
// within 2 levels; the alpha blend weighs in 8.8 fixed point with a source weight of at most
// 254/256 and both terms floored, so it sits up to 4 levels below ffmpeg's rounded /255.
TEST(CompositeAgainstFfmpeg, OverlayAndBlend)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    ScratchDir dir;
    std::mt19937 rng(3);
    const unsigned fw = 320, fh = 180, nw = 200, nh = 100;
    Bytes mainPixels = randomBytes(std::size_t(fw) * fh * 4, &rng);
    // Makes the frame opaque, so that the node's alpha alone decides the mix on both sides.
    for (std::size_t i = 3; i < mainPixels.size(); i += 4) mainPixels[i] = 255;
    const Bytes top = randomBytes(std::size_t(nw) * nh * 4, &rng);
    // Raw video has no header, which is why the ffmpeg calls below have to repeat the size and
    // pixel format of each file.
    writeFile(dir.path() / "main.raw", mainPixels);
    writeFile(dir.path() / "top.raw", top);

    // Finds the largest difference of any byte and where it occurs, and counts the bytes beyond
    // the tolerance for the message. With withAlpha false every fourth byte is left out. A size
    // mismatch ends only this lambda, not the test that called it.
    auto compare = [](const Bytes& ours, const Bytes& theirs, bool withAlpha, const char* what, int tolerance) {
        ASSERT_EQ(ours.size(), theirs.size());
        int worst = 0;
        std::size_t at = 0, over = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            if (!withAlpha && i % 4 == 3) continue;
            const int d = std::abs(int(ours[i]) - int(theirs[i]));
            if (d > tolerance) ++over;
            if (d > worst) { worst = d; at = i; }
        }
        EXPECT_LE(worst, tolerance) << what << " at byte " << at << " ours " << int(ours[at]) << " ffmpeg " << int(theirs[at])
                            << "; bytes over: " << over;
    };

    {  // overlay by the node image's alpha at (37, 21)
        QBMediaPlayerImageManager pool;
        QBMediaPlayerBandWorkerPool workers(4);
        QBMediaPlayerImageSet set;
        QBMediaPlayerImage frame, *node = nullptr;
        pool.AcquireAvailableImage(&node);
        makeBGRA(&frame, fw, fh, mainPixels);
        makeBGRA(node, nw, nh, top);
        set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &frame);
        Node n;
        n.originX = 37;
        n.originY = 21;
        n.implicitAlpha = true;
        ASSERT_EQ(Utils::CompositeNodeEye(&set, QBMediaPlayerEnums::ImageTypeLeftEye, &n, node, &workers, &pool), 0u);
        // The overlay filter takes the picture underneath as its first input and the one on top as
        // its second, so main.raw comes first here.
        ASSERT_TRUE(ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "320x180", "-i", (dir.path() / "main.raw").string(),
                            "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "200x100", "-i", (dir.path() / "top.raw").string(),
                            "-filter_complex", "[0][1]overlay=37:21:format=rgb", "-f", "rawvideo", "-pix_fmt", "bgra",
                            (dir.path() / "overlay.raw").string()}));
        // The frame's own image can be read directly, because a node that is moved and blends by
        // alpha is drawn into it and never adopted. As an example of the tolerance, a source value
        // of 255 at alpha 255 contributes floor(255 x 254 / 256) = 253 where ffmpeg gives 255.
        compare(pixelsOf(&frame), readFile(dir.path() / "overlay.raw"), false, "overlay", 4);
    }
    {  // a whole-frame dissolve at opacity 0.4
        const Bytes second = randomBytes(std::size_t(fw) * fh * 4, &rng);
        writeFile(dir.path() / "second.raw", second);
        QBMediaPlayerImageManager pool;
        QBMediaPlayerBandWorkerPool workers(4);
        QBMediaPlayerImageSet set;
        QBMediaPlayerImage frame, *node = nullptr;
        pool.AcquireAvailableImage(&node);
        makeBGRA(&frame, fw, fh, mainPixels);
        makeBGRA(node, fw, fh, second);
        set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &frame);
        Node n;
        n.opacity = 0.4;
        ASSERT_EQ(Utils::CompositeNodeEye(&set, QBMediaPlayerEnums::ImageTypeLeftEye, &n, node, &workers, &pool), 0u);
        // The blend filter takes the top layer first, the reverse of overlay, and its opacity
        // applies to that layer. Swapping the two files would give a dissolve at 0.6.
        ASSERT_TRUE(ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "320x180", "-i", (dir.path() / "second.raw").string(),
                            "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "320x180", "-i", (dir.path() / "main.raw").string(),
                            "-filter_complex", "[0][1]blend=all_mode=normal:all_opacity=0.4", "-f", "rawvideo",
                            "-pix_fmt", "bgra", (dir.path() / "blend.raw").string()}));
        // Alpha is compared this time, since a blend by opacity alone mixes all four bytes in the
        // same way.
        compare(pixelsOf(&frame), readFile(dir.path() / "blend.raw"), true, "blend", 2);
    }
}
